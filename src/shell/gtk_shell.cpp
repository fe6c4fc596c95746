// The native shell: a GTK window with a WebKit view, and an AppIndicator tray icon.
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>

#include "platform/file_manager.hpp"
#include "runtime/thread.hpp"
#include "shell/input_guard.hpp"
#include "shell/native_shell_module.hpp"
#include "shell/tray_icon.hpp"
#include "shell/window_shell.hpp"
#include "utils/console.hpp"

namespace vam::shell {

namespace {

constexpr const char* kTrayIconName = "velkor-ark-manager-tray";

class GtkShell;

struct NativeWindow {
    GtkShell* shell = nullptr;
    std::string label;
    GtkWidget* window = nullptr;
    GtkWidget* view = nullptr;
    WindowState state;
    int width = 0, height = 0;  // the size last reported to the pages
};

class GtkShell final : public WindowShell, public std::enable_shared_from_this<GtkShell> {
  public:
    explicit GtkShell(ShellCallbacks callbacks) : cb_(std::move(callbacks)) {
        g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
    }

    bool is_native() const override { return true; }

    Status open_main_window(const WindowSettings& settings, const std::string& url) override {
        return on_main([&]() -> Status {
            auto* w = new NativeWindow{this, settings.label, nullptr, nullptr, {}};
            w->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
            GtkWindow* win = GTK_WINDOW(w->window);
            gtk_window_set_title(win, settings.title.c_str());
            gtk_window_set_default_size(win, static_cast<int>(settings.width),
                                        static_cast<int>(settings.height));
            GdkGeometry hints{};
            int mask = 0;
            if (settings.min_width || settings.min_height) {
                hints.min_width = static_cast<int>(settings.min_width.value_or(0));
                hints.min_height = static_cast<int>(settings.min_height.value_or(0));
                mask |= GDK_HINT_MIN_SIZE;
            }
            if (settings.max_width || settings.max_height) {
                hints.max_width = static_cast<int>(settings.max_width.value_or(G_MAXINT));
                hints.max_height = static_cast<int>(settings.max_height.value_or(G_MAXINT));
                mask |= GDK_HINT_MAX_SIZE;
            }
            if (mask) gtk_window_set_geometry_hints(win, nullptr, &hints, static_cast<GdkWindowHints>(mask));
            if (settings.center) gtk_window_set_position(win, GTK_WIN_POS_CENTER);
            gtk_window_set_decorated(win, settings.decorations ? TRUE : FALSE);
            gtk_window_set_resizable(win, settings.resizable ? TRUE : FALSE);
            gtk_window_set_accept_focus(win, settings.focusable ? TRUE : FALSE);
            if (settings.maximized) {
                gtk_window_maximize(win);
                w->state.maximized = true;
            }
            g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                         settings.theme == "Dark" ? TRUE : FALSE, nullptr);

            w->view = webkit_web_view_new();
            gtk_container_add(GTK_CONTAINER(w->window), w->view);
            g_signal_connect(w->window, "delete-event", G_CALLBACK(&GtkShell::on_delete), w);
            g_signal_connect(w->window, "destroy", G_CALLBACK(&GtkShell::on_destroy), w);
            g_signal_connect(w->window, "window-state-event", G_CALLBACK(&GtkShell::on_window_state), w);
            g_signal_connect(w->window, "configure-event", G_CALLBACK(&GtkShell::on_configure), w);
            g_signal_connect(w->window, "key-press-event", G_CALLBACK(&GtkShell::on_key), w);
            g_signal_connect(w->view, "context-menu", G_CALLBACK(&GtkShell::on_context_menu), w);
            g_signal_connect(w->view, "decide-policy", G_CALLBACK(&GtkShell::on_decide_policy), w);
            webkit_web_view_load_uri(WEBKIT_WEB_VIEW(w->view), url.c_str());
            gtk_widget_show(w->view);
            {
                std::lock_guard l(m_);
                windows_[w->label] = w;
            }
            if (settings.visible) gtk_widget_show(w->window);
            return {};
        });
    }

    Result<std::vector<TrayMenuItem>> build_tray() override {
        return on_main([&]() -> Result<std::vector<TrayMenuItem>> {
            indicator_ = app_indicator_new("velkor-ark-manager", "application-x-executable",
                                           APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
            if (!indicator_) return err("the tray icon could not be created");
            VAM_TRY(auto icon_file, tray_icon_file());
            if (icon_file) app_indicator_set_icon_full(indicator_, icon_file->c_str(), kTrayTooltip);
            app_indicator_set_title(indicator_, kTrayTooltip);
            menu_items_ = {{"show", "Show"}, {"hide", "Hide"}, {"", ""}, {"quit", "&Exit", true}};
            GtkWidget* menu = gtk_menu_new();
            for (const auto& item : menu_items_) {
                GtkWidget* widget = nullptr;
                if (item.id.empty()) {
                    widget = gtk_separator_menu_item_new();
                } else {
                    std::string mnemonic = item.label;
                    if (auto amp = mnemonic.find('&'); amp != std::string::npos) mnemonic[amp] = '_';
                    widget = gtk_menu_item_new_with_mnemonic(mnemonic.c_str());
                    g_object_set_data_full(G_OBJECT(widget), "vam-item-id", g_strdup(item.id.c_str()),
                                           g_free);
                    g_signal_connect(widget, "activate", G_CALLBACK(&GtkShell::on_menu_item), this);
                }
                gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
            }
            gtk_widget_show_all(menu);
            app_indicator_set_menu(indicator_, GTK_MENU(menu));
            app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
            return menu_items_;
        });
    }

    // The indicator reaches the desktop only through a status-notifier watcher on the session bus;
    // "connected" says whether it found one. Without it (no tray host, or no bus) nothing shows the
    // icon, and the indicator's own fallback icon is never embedded anywhere either.
    bool tray_available() override {
        return on_main([&]() -> Result<bool> {
                   if (!indicator_) return false;
                   gboolean connected = FALSE;
                   g_object_get(indicator_, "connected", &connected, nullptr);
                   return connected == TRUE &&
                          app_indicator_get_status(indicator_) != APP_INDICATOR_STATUS_PASSIVE;
               })
            .value_or(false);
    }

    bool has_window(const std::string& label) override {
        std::lock_guard l(m_);
        return windows_.count(label) != 0;
    }

    Result<WindowState> state(const std::string& label) override {
        return with_window(label, [](NativeWindow& w) -> Result<WindowState> {
            WindowState s = w.state;
            s.visible = gtk_widget_get_visible(w.window);
            s.focused = s.visible && gtk_window_is_active(GTK_WINDOW(w.window));
            return s;
        });
    }

    Status show(const std::string& label) override {
        return with_window(label, [](NativeWindow& w) -> Status {
            gtk_widget_show(w.window);
            return {};
        });
    }
    Status hide(const std::string& label) override {
        return with_window(label, [](NativeWindow& w) -> Status {
            gtk_widget_hide(w.window);
            return {};
        });
    }
    Status minimize(const std::string& label) override {
        return with_window(label, [](NativeWindow& w) -> Status {
            gtk_window_iconify(GTK_WINDOW(w.window));
            w.state.minimized = true;
            return {};
        });
    }
    Status unminimize(const std::string& label) override {
        return with_window(label, [](NativeWindow& w) -> Status {
            gtk_window_deiconify(GTK_WINDOW(w.window));
            w.state.minimized = false;
            return {};
        });
    }
    Status maximize(const std::string& label) override {
        return with_window(label, [](NativeWindow& w) -> Status {
            gtk_window_maximize(GTK_WINDOW(w.window));
            w.state.maximized = true;
            return {};
        });
    }
    Status unmaximize(const std::string& label) override {
        return with_window(label, [](NativeWindow& w) -> Status {
            gtk_window_unmaximize(GTK_WINDOW(w.window));
            w.state.maximized = false;
            return {};
        });
    }
    Status set_focus(const std::string& label) override {
        return with_window(label, [](NativeWindow& w) -> Status {
            // Focus never shows a hidden window.
            if (gtk_widget_get_visible(w.window)) gtk_window_present(GTK_WINDOW(w.window));
            return {};
        });
    }
    Status start_dragging(const std::string& label) override {
        return with_window(label, [](NativeWindow& w) -> Status {
            GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(w.window));
            GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
            if (!pointer) return err("no pointer to drag with");
            int x = 0, y = 0;
            gdk_device_get_position(pointer, nullptr, &x, &y);
            gtk_window_begin_move_drag(GTK_WINDOW(w.window), 1, x, y, GDK_CURRENT_TIME);
            return {};
        });
    }
    Status close(const std::string& label) override {
        return with_window(label, [](NativeWindow& w) -> Status {
            // The same path as the desktop's close: the request passes the gate first.
            gtk_window_close(GTK_WINDOW(w.window));
            return {};
        });
    }
    Status eval(const std::string& label, const std::string& script) override {
        return with_window(label, [&](NativeWindow& w) -> Status {
            webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(w.view), script.c_str(), -1, nullptr, nullptr,
                                                nullptr, nullptr, nullptr);
            return {};
        });
    }

    Result<std::string> read_clipboard_text() override {
        return on_main([]() -> Result<std::string> {
            GtkClipboard* cb = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
            gchar* text = gtk_clipboard_wait_for_text(cb);
            if (!text) return err("the clipboard holds no text");
            std::string out(text);
            g_free(text);
            return out;
        });
    }
    Status write_clipboard_text(const std::string& text) override {
        return on_main([&]() -> Status {
            GtkClipboard* cb = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
            gtk_clipboard_set_text(cb, text.data(), static_cast<gint>(text.size()));
            return {};
        });
    }

    Result<std::optional<std::string>> pick_folder(const std::string& title,
                                                   const std::string& start_folder) override {
        return modal<std::optional<std::string>>([=](GtkWindow* parent) {
            GtkWidget* d =
                chooser(title, parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Select", start_folder, {});
            return Pending<std::optional<std::string>>{
                d, [](GtkWidget* w, gint response) {
                    return response == GTK_RESPONSE_ACCEPT ? chosen_file(w) : std::nullopt;
                }};
        });
    }

    Result<std::optional<std::vector<std::string>>> pick_files(const std::string& title,
                                                               const std::string& start,
                                                               const std::vector<FileFilter>& filters,
                                                               bool multiple) override {
        using Paths = std::optional<std::vector<std::string>>;
        return modal<Paths>([=](GtkWindow* parent) {
            GtkWidget* d = chooser(title, parent, GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", start, filters);
            gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(d), multiple);
            return Pending<Paths>{d, [](GtkWidget* w, gint response) -> Paths {
                                      if (response != GTK_RESPONSE_ACCEPT) return std::nullopt;
                                      std::vector<std::string> paths;
                                      GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(w));
                                      for (GSList* n = names; n; n = n->next) {
                                          paths.emplace_back(static_cast<char*>(n->data));
                                          g_free(n->data);
                                      }
                                      g_slist_free(names);
                                      if (paths.empty()) return std::nullopt;
                                      return paths;
                                  }};
        });
    }

    Result<std::optional<std::string>> pick_save_path(const std::string& title,
                                                      const std::string& default_path,
                                                      const std::vector<FileFilter>& filters) override {
        return modal<std::optional<std::string>>([=](GtkWindow* parent) {
            GtkWidget* d = chooser(title, parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "", filters);
            gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(d), TRUE);
            if (!default_path.empty()) {
                const std::filesystem::path proposed(default_path);
                if (proposed.has_parent_path() && std::filesystem::is_directory(proposed.parent_path()))
                    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(d), proposed.parent_path().c_str());
                gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(d), proposed.filename().c_str());
            }
            return Pending<std::optional<std::string>>{
                d, [](GtkWidget* w, gint response) {
                    return response == GTK_RESPONSE_ACCEPT ? chosen_file(w) : std::nullopt;
                }};
        });
    }

    Result<bool> ask(const Question& q) override {
        return modal<bool>([=](GtkWindow* parent) {
            const GtkMessageType type = q.kind == QuestionKind::Error     ? GTK_MESSAGE_ERROR
                                        : q.kind == QuestionKind::Warning ? GTK_MESSAGE_WARNING
                                                                          : GTK_MESSAGE_QUESTION;
            GtkWidget* d = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s",
                                                  q.message.c_str());
            gtk_window_set_title(GTK_WINDOW(d), q.title.c_str());
            gtk_dialog_add_buttons(GTK_DIALOG(d), q.cancel_label.empty() ? "_No" : q.cancel_label.c_str(),
                                   GTK_RESPONSE_NO, q.ok_label.empty() ? "_Yes" : q.ok_label.c_str(),
                                   GTK_RESPONSE_YES, nullptr);
            return Pending<bool>{d, [](GtkWidget*, gint response) { return response == GTK_RESPONSE_YES; }};
        });
    }

    void exit_app(int code) override {
        if (cb_.exit) cb_.exit(code);
    }

    void tray_icon_action(TrayIconEvent event) override {
        if (cb_.tray_icon_event) cb_.tray_icon_event(event);
    }
    void tray_menu_action(const std::string& item_id) override {
        dispatch_tray_item(menu_items_, cb_, item_id);
    }

    void run(std::function<void()> poll) override {
        poll_ = std::move(poll);
        // Also a steady pulse, for work that arrives without a wake (signals).
        g_timeout_add(100, &GtkShell::on_pulse, this);
        poll_();
        gtk_main();
        stopped_ = true;
        if (!tray_dir_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(tray_dir_, ignored);
        }
    }
    void wake() override { g_idle_add(&GtkShell::on_wake, this); }
    void quit() override {
        g_idle_add(
            [](gpointer) -> gboolean {
                gtk_main_quit();
                return G_SOURCE_REMOVE;
            },
            nullptr);
    }

  private:
    // A dialog shown on the main thread and how its response becomes the answer.
    template <class T>
    struct Pending {
        GtkWidget* dialog;
        std::function<T(GtkWidget*, gint)> read;
    };

    // Shows the dialog that `build` makes over the main window and waits for its response. The
    // operator takes as long as they like: the dialog answers through its response signal, and this
    // thread (never the main one) waits for it.
    template <class T>
    Result<T> modal(std::function<Pending<T>(GtkWindow*)> build) {
        if (stopped_) return err("the window shell has stopped");
        if (main_thread_.is_current()) return err("a dialog cannot wait on the main thread");
        struct Request {
            std::function<Pending<T>(GtkWindow*)> build;
            GtkWindow* parent = nullptr;
            std::function<T(GtkWidget*, gint)> read;
            std::promise<T> answer;
        };
        auto* request = new Request{std::move(build), nullptr, {}, {}};
        {
            std::lock_guard l(m_);
            auto it = windows_.find(kMainWindow);
            if (it != windows_.end() && it->second->window) request->parent = GTK_WINDOW(it->second->window);
        }
        auto done = request->answer.get_future();
        g_main_context_invoke(
            nullptr,
            [](gpointer p) -> gboolean {
                auto* r = static_cast<Request*>(p);
                Pending<T> pending = r->build(r->parent);
                r->read = std::move(pending.read);
                g_signal_connect(pending.dialog, "response",
                                 G_CALLBACK(+[](GtkDialog* d, gint response, gpointer rp) {
                                     auto* req = static_cast<Request*>(rp);
                                     req->answer.set_value(req->read(GTK_WIDGET(d), response));
                                     delete req;
                                     gtk_widget_destroy(GTK_WIDGET(d));
                                 }),
                                 r);
                gtk_widget_show(pending.dialog);
                return G_SOURCE_REMOVE;
            },
            request);
        return done.get();
    }

    static GtkWidget* chooser(const std::string& title, GtkWindow* parent, GtkFileChooserAction action,
                              const char* accept, const std::string& start,
                              const std::vector<FileFilter>& filters) {
        GtkWidget* d = gtk_file_chooser_dialog_new(title.c_str(), parent, action, "_Cancel",
                                                   GTK_RESPONSE_CANCEL, accept, GTK_RESPONSE_ACCEPT, nullptr);
        if (!start.empty()) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(d), start.c_str());
        for (const auto& f : filters) {
            GtkFileFilter* filter = gtk_file_filter_new();
            gtk_file_filter_set_name(filter, f.name.c_str());
            for (const auto& ext : f.extensions) gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
            gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(d), filter);
        }
        return d;
    }

    static std::optional<std::string> chosen_file(GtkWidget* w) {
        gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(w));
        if (!name) return std::nullopt;
        std::string out(name);
        g_free(name);
        return out;
    }

    // Runs fn on the main thread and waits for it; from the main thread itself, at once.
    template <class F>
    auto on_main(F fn) -> std::invoke_result_t<F> {
        using R = std::invoke_result_t<F>;
        if (main_thread_.is_current()) return fn();
        // After the loop has ended nothing would run the request.
        if (stopped_) return R(err("the window shell has stopped"));
        auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
        auto done = task->get_future();
        auto* boxed = new std::function<void()>([task] { (*task)(); });
        g_main_context_invoke(
            nullptr,
            [](gpointer p) -> gboolean {
                auto* f = static_cast<std::function<void()>*>(p);
                (*f)();
                delete f;
                return G_SOURCE_REMOVE;
            },
            boxed);
        if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
            return R(err("the window shell does not answer"));
        return done.get();
    }

    template <class F>
    auto with_window(const std::string& label, F fn) -> std::invoke_result_t<F, NativeWindow&> {
        using R = std::invoke_result_t<F, NativeWindow&>;
        return on_main([&]() -> R {
            NativeWindow* w = nullptr;
            {
                std::lock_guard l(m_);
                auto it = windows_.find(label);
                if (it != windows_.end()) w = it->second;
            }
            if (!w) return R(err("window not found"));
            return fn(*w);
        });
    }

    // The indicator takes its image as a file: the icon goes there as a PNG, in a private folder
    // that is removed when the loop ends. It is named by its full path, never through an icon
    // theme folder: with a theme folder set and no tray host on the session bus, the indicator's
    // fallback to a plain status icon reads past the end of the theme's search path list.
    Result<std::optional<std::string>> tray_icon_file() {
        TrayIcon icon = load_tray_icon(tray_icon_candidates());
        if (icon.load_error) print_line_err("Failed to load tray icon: " + *icon.load_error);
        if (!icon.image) return err("the fallback tray icon could not be made");
        gchar* dir = g_dir_make_tmp("vam-tray-XXXXXX", nullptr);
        if (!dir) return std::optional<std::string>();
        tray_dir_ = dir;
        g_free(dir);
        const std::string file = tray_dir_ + "/" + kTrayIconName + ".png";
        if (!gdk_pixbuf_save(icon.image.get(), file.c_str(), "png", nullptr, nullptr))
            return std::optional<std::string>();
        return std::optional<std::string>(file);
    }

    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
        auto* w = static_cast<NativeWindow*>(data);
        const bool allow = !w->shell->cb_.close_requested || w->shell->cb_.close_requested(w->label);
        return allow ? FALSE : TRUE;
    }
    static void on_destroy(GtkWidget*, gpointer data) {
        auto* w = static_cast<NativeWindow*>(data);
        GtkShell* shell = w->shell;
        bool last = false;
        {
            std::lock_guard l(shell->m_);
            shell->windows_.erase(w->label);
            last = shell->windows_.empty();
        }
        delete w;
        if (last && shell->cb_.exit) shell->cb_.exit(0);
    }
    static gboolean on_window_state(GtkWidget*, GdkEventWindowState* e, gpointer data) {
        auto* w = static_cast<NativeWindow*>(data);
        if (e->changed_mask & GDK_WINDOW_STATE_ICONIFIED)
            w->state.minimized = e->new_window_state & GDK_WINDOW_STATE_ICONIFIED;
        if (e->changed_mask & GDK_WINDOW_STATE_MAXIMIZED)
            w->state.maximized = e->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
        return FALSE;
    }
    // Moves are configure events too; only a new size is told.
    static gboolean on_configure(GtkWidget*, GdkEventConfigure* e, gpointer data) {
        auto* w = static_cast<NativeWindow*>(data);
        if (e->width == w->width && e->height == w->height) return FALSE;
        w->width = e->width;
        w->height = e->height;
        if (w->shell->cb_.window_resized) w->shell->cb_.window_resized(w->label);
        return FALSE;
    }
    static gboolean on_key(GtkWidget*, GdkEventKey* key, gpointer) {
        return is_suppressed_shortcut(key->keyval, key->state);
    }
    static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                    gpointer) {
        return TRUE;
    }
    // A link that opens a new window goes to the desktop's handler when it is a web, mail or phone
    // address; the view itself never opens a second window.
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer) {
        if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
        auto* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        if (uri && is_desktop_link(uri)) (void)platform::open_in_file_manager(uri);
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    static void on_menu_item(GtkMenuItem* item, gpointer data) {
        auto* shell = static_cast<GtkShell*>(data);
        const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "vam-item-id"));
        if (id) shell->tray_menu_action(id);
    }
    static gboolean on_pulse(gpointer data) {
        static_cast<GtkShell*>(data)->poll_();
        return G_SOURCE_CONTINUE;
    }
    static gboolean on_wake(gpointer data) {
        static_cast<GtkShell*>(data)->poll_();
        return G_SOURCE_REMOVE;
    }

    ShellCallbacks cb_;
    ThreadMark main_thread_;  // the thread that made the shell runs GTK
    std::mutex m_;
    std::map<std::string, NativeWindow*> windows_;
    AppIndicator* indicator_ = nullptr;
    std::string tray_dir_;
    std::vector<TrayMenuItem> menu_items_;
    std::function<void()> poll_ = [] {};
    std::atomic<bool> stopped_{false};
};

}  // namespace

std::shared_ptr<WindowShell> make_native_shell(ShellCallbacks callbacks) {
    if (!gtk_init_check(nullptr, nullptr)) return nullptr;
    return std::make_shared<GtkShell>(std::move(callbacks));
}

}  // namespace vam::shell

// The module's entry point, looked up by name when the program loads the window module.
extern "C" [[gnu::visibility("default")]] void vam_make_native_shell(
    const vam::shell::ShellCallbacks& callbacks, std::shared_ptr<vam::shell::WindowShell>& out) {
    out = vam::shell::make_native_shell(callbacks);
}
