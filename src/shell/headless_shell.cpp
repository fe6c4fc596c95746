// The shell without a display: the window and the tray are their state alone.
#include <fstream>
#include <map>
#include <mutex>
#include <vector>

#include "logging/log.hpp"
#include "platform/environment.hpp"
#include "shell/window_shell.hpp"

namespace vam::shell {

namespace {

constexpr const char* kHeadlessShellLog = "shell::headless_shell";

// A test's answer file: read again at every use, so a test may append its next answer while the
// application runs. Each line is used once, in order.
class AnswerFile {
  public:
    explicit AnswerFile(const char* variable) : path_(platform::get_env(variable).value_or("")) {}

    bool named() const { return !path_.empty(); }

    // The next unused line; none at the end of the file.
    std::optional<std::string> next() {
        std::ifstream in(path_, std::ios::binary);
        std::string line;
        for (std::size_t i = 0; i <= used_; ++i)
            if (!std::getline(in, line)) return std::nullopt;
        ++used_;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
    }

  private:
    const std::string path_;
    std::size_t used_ = 0;
};

std::vector<std::string> split_tabs(const std::string& line) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        auto tab = line.find('\t', from);
        auto part = line.substr(from, tab == std::string::npos ? std::string::npos : tab - from);
        if (!part.empty()) parts.push_back(part);
        if (tab == std::string::npos) return parts;
        from = tab + 1;
    }
}

class HeadlessShell final : public WindowShell {
  public:
    explicit HeadlessShell(ShellCallbacks callbacks)
        : cb_(std::move(callbacks)),
          chooser_answers_(kFolderAnswersVariable),
          question_answers_(kQuestionAnswersVariable) {}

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
        if (folder_scripted_) return folder_choice_;
        VAM_TRY(auto line, next_chooser_line("folder"));
        if (line.empty()) return std::optional<std::string>{};
        return std::optional<std::string>{line};
    }
    void script_folder_choice(std::optional<std::string> choice) override {
        std::lock_guard l(m_);
        folder_scripted_ = true;
        folder_choice_ = std::move(choice);
    }

    Result<std::optional<std::vector<std::string>>> pick_files(const std::string&, const std::string&,
                                                               const std::vector<FileFilter>&,
                                                               bool multiple) override {
        std::lock_guard l(m_);
        VAM_TRY(auto line, next_chooser_line("file"));
        auto paths = split_tabs(line);
        if (paths.empty()) return std::optional<std::vector<std::string>>{};
        if (!multiple) paths.resize(1);
        return std::optional<std::vector<std::string>>{std::move(paths)};
    }

    Result<std::optional<std::string>> pick_save_path(const std::string&, const std::string&,
                                                      const std::vector<FileFilter>&) override {
        std::lock_guard l(m_);
        VAM_TRY(auto line, next_chooser_line("save"));
        if (line.empty()) return std::optional<std::string>{};
        return std::optional<std::string>{line};
    }

    Result<bool> ask(const Question& question) override {
        std::lock_guard l(m_);
        if (!question_answers_.named()) return err(kNoNativeDialog);
        auto line = question_answers_.next();
        if (!line) {
            VAM_LOG_WARN(kHeadlessShellLog,
                         "[DIALOG] No scripted answer for the question \"{}\": answered no", question.title);
            return false;
        }
        return *line == "yes";
    }

    // Only a test's answer files, named at start, stand in for the desktop's dialogs.
    NativeDialogs native_dialogs() override {
        return {question_answers_.named(), chooser_answers_.named(), chooser_answers_.named()};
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
    // The choosers share one answer file; an empty line or its end is a cancelled chooser.
    Result<std::string> next_chooser_line(const char* what) {
        if (!chooser_answers_.named()) return err(kNoNativeDialog);
        auto line = chooser_answers_.next();
        if (!line) {
            VAM_LOG_WARN(kHeadlessShellLog, "[DIALOG] No scripted answer for the {} chooser: cancelled",
                         what);
            return std::string{};
        }
        return *line;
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
    bool folder_scripted_ = false;
    std::optional<std::string> folder_choice_;
    AnswerFile chooser_answers_;
    AnswerFile question_answers_;
    std::vector<TrayMenuItem> menu_;
    std::optional<std::string> clipboard_;
};

}  // namespace

std::shared_ptr<WindowShell> make_headless_shell(ShellCallbacks callbacks) {
    return std::make_shared<HeadlessShell>(std::move(callbacks));
}

}  // namespace vam::shell
