// The shell without a display: the window and the tray are their state alone.
#include <fstream>
#include <map>
#include <mutex>
#include <vector>

#include "platform/environment.hpp"
#include "shell/window_shell.hpp"

namespace vam::shell {

namespace {

class HeadlessShell final : public WindowShell {
  public:
    explicit HeadlessShell(ShellCallbacks callbacks)
        : cb_(std::move(callbacks)),
          folder_answers_(platform::get_env(kFolderAnswersVariable).value_or("")) {}

    bool is_native() const override { return false; }

    Status open_main_window(const WindowSettings& settings, const std::string&) override {
        std::lock_guard l(m_);
        WindowState s;
        s.maximized = settings.maximized;
        s.visible = settings.visible;
        windows_[settings.label] = s;
        return {};
    }

    Result<std::vector<TrayMenuItem>> build_tray() override {
        std::lock_guard l(m_);
        menu_ = {{"show", "Show"}, {"hide", "Hide"}, {"", ""}, {"quit", "&Exit", true}};
        return menu_;
    }

    // The state-only tray counts as shown once built.
    bool tray_available() override {
        std::lock_guard l(m_);
        return !menu_.empty();
    }

    bool has_window(const std::string& label) override {
        std::lock_guard l(m_);
        return windows_.count(label) != 0;
    }
    Result<WindowState> state(const std::string& label) override {
        std::lock_guard l(m_);
        auto it = windows_.find(label);
        if (it == windows_.end()) return err("window not found");
        return it->second;
    }

    Status show(const std::string& label) override {
        return change(label, [](WindowState& s) { s.visible = true; });
    }
    Status hide(const std::string& label) override {
        return change(label, [](WindowState& s) {
            s.visible = false;
            s.focused = false;
        });
    }
    Status minimize(const std::string& label) override {
        return change(label, [](WindowState& s) {
            s.minimized = true;
            s.focused = false;
        });
    }
    Status unminimize(const std::string& label) override {
        return change(label, [](WindowState& s) { s.minimized = false; });
    }
    Status maximize(const std::string& label) override { return resize(label, true); }
    Status unmaximize(const std::string& label) override { return resize(label, false); }
    // A hidden window keeps the request and takes the focus when it is shown, as a desktop does.
    Status set_focus(const std::string& label) override {
        return change(label, [](WindowState& s) { s.focused = s.visible && !s.minimized; });
    }
    Status start_dragging(const std::string& label) override {
        return change(label, [](WindowState&) {});
    }

    Status close(const std::string& label) override {
        if (!has_window(label)) return err("window not found");
        if (cb_.close_requested && !cb_.close_requested(label)) return {};
        bool last = false;
        {
            std::lock_guard l(m_);
            windows_.erase(label);
            last = windows_.empty();
        }
        if (last && cb_.exit) cb_.exit(0);
        return {};
    }

    Status eval(const std::string& label, const std::string& script) override {
        std::lock_guard l(m_);
        if (!windows_.count(label)) return err("window not found");
        scripts_[label] = script;
        return {};
    }
    std::optional<std::string> last_script(const std::string& label) override {
        std::lock_guard l(m_);
        auto it = scripts_.find(label);
        if (it == scripts_.end()) return std::nullopt;
        return it->second;
    }

    Result<std::string> read_clipboard_text() override {
        std::lock_guard l(m_);
        if (!clipboard_) return err("the clipboard holds no text");
        return *clipboard_;
    }
    Status write_clipboard_text(const std::string& text) override {
        std::lock_guard l(m_);
        clipboard_ = text;
        return {};
    }

    Result<std::optional<std::string>> pick_folder(const std::string&, const std::string&) override {
        std::lock_guard l(m_);
        if (folder_choice_ || folder_answers_.empty()) return folder_choice_;
        return next_folder_answer();
    }
    void script_folder_choice(std::optional<std::string> choice) override {
        std::lock_guard l(m_);
        folder_choice_ = std::move(choice);
    }

    void exit_app(int code) override {
        if (cb_.exit) cb_.exit(code);
    }

    void tray_icon_action(TrayIconEvent event) override {
        if (cb_.tray_icon_event) cb_.tray_icon_event(event);
    }
    void tray_menu_action(const std::string& item_id) override {
        std::vector<TrayMenuItem> menu;
        {
            std::lock_guard l(m_);
            menu = menu_;
        }
        dispatch_tray_item(menu, cb_, item_id);
    }

    void run(std::function<void()>) override {}
    void wake() override {}
    void quit() override {}

  private:
    // The answer file is read again at every pick, so a test may append its next answer while the
    // application runs; an empty line or the end of the file is a cancelled dialog.
    std::optional<std::string> next_folder_answer() {
        std::ifstream in(folder_answers_, std::ios::binary);
        std::string line;
        for (std::size_t i = 0; i <= answers_used_; ++i)
            if (!std::getline(in, line)) return std::nullopt;
        ++answers_used_;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) return std::nullopt;
        return line;
    }

    // The size follows the maximised state, so a change of it is a resize.
    Status resize(const std::string& label, bool maximized) {
        bool changed = false;
        VAM_TRY_VOID(change(label, [&](WindowState& s) {
            changed = s.maximized != maximized;
            s.maximized = maximized;
        }));
        if (changed && cb_.window_resized) cb_.window_resized(label);
        return {};
    }

    template <class F>
    Status change(const std::string& label, F f) {
        std::lock_guard l(m_);
        auto it = windows_.find(label);
        if (it == windows_.end()) return err("window not found");
        f(it->second);
        return {};
    }

    ShellCallbacks cb_;
    std::mutex m_;
    std::map<std::string, WindowState> windows_;
    std::map<std::string, std::string> scripts_;
    std::optional<std::string> folder_choice_;
    const std::string folder_answers_;
    std::size_t answers_used_ = 0;
    std::vector<TrayMenuItem> menu_;
    std::optional<std::string> clipboard_;
};

}  // namespace

std::shared_ptr<WindowShell> make_headless_shell(ShellCallbacks callbacks) {
    return std::make_shared<HeadlessShell>(std::move(callbacks));
}

}  // namespace vam::shell
