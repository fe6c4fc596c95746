/*
 * Turns window-shell events into actions on the window kMainWindow, and a close request into a yes
 * or no. The handlers keep no state of their own: they look up the shell or the marker board in
 * the registry on each call. The tray paths drop the results of their shell calls, while the
 * second-instance path prints failures.
 */
#include "main/window_events.hpp"

#include "ipc/event_list.hpp"
#include "ipc/events.hpp"
#include "markers/server_state.hpp"
#include "utils/console.hpp"

namespace vam {

namespace {

// Does nothing when no shell is registered or the window does not exist.
void show_and_focus(const ipc::AppHandle& app) {
    auto shell = app.state->try_get<shell::WindowShell>();
    if (!shell || !shell->has_window(shell::kMainWindow)) return;
    (void)shell->show(shell::kMainWindow);
    (void)shell->set_focus(shell::kMainWindow);
}

}  // namespace

bool handle_close_request(const ipc::AppHandle& app, const std::string&) {
    auto markers = app.state->get<MarkerManager>();
    // read_flag also answers false on a broken lock, so the request is then held back as if
    // quitting were unconfirmed.
    if (!MarkerManager::read_flag(markers->close_control)) {
        (void)ipc::emit::app_close_requested(app, nullptr);
        return false;
    }
    return true;
}

void on_second_instance(const ipc::AppHandle& app) {
    auto shell = app.state->try_get<shell::WindowShell>();
    if (!shell || !shell->has_window(shell::kMainWindow)) return;
    // A window hidden to the tray is mapped again first: focus alone never shows a hidden window.
    if (auto r = shell->show(shell::kMainWindow); !r) print_line_err("Failed to show window: " + r.error());
    // A failed step is printed and the next one still runs.
    if (auto r = shell->unminimize(shell::kMainWindow); !r)
        print_line_err("Failed to unminimize window: " + r.error());
    if (auto r = shell->set_focus(shell::kMainWindow); !r)
        print_line_err("Failed to focus window: " + r.error());
}

void handle_tray_icon_event(const ipc::AppHandle& app, shell::TrayIconEvent event) {
    if (event == shell::TrayIconEvent::LeftRelease || event == shell::TrayIconEvent::LeftDoubleClick)
        show_and_focus(app);
}

void handle_tray_menu_event(const ipc::AppHandle& app, const std::string& item_id) {
    if (item_id == "show") {
        show_and_focus(app);
    } else if (item_id == "hide") {
        auto shell = app.state->try_get<shell::WindowShell>();
        if (shell && shell->has_window(shell::kMainWindow)) (void)shell->hide(shell::kMainWindow);
    }
}

}  // namespace vam
