#pragma once
// The application's answers to the window shell: the close gate, the second-instance callback and
// the tray's two handlers. Each looks up what it needs in the registry.
#include <string>

#include "ipc/command.hpp"
#include "shell/window_shell.hpp"

namespace vam {

// A close request of a window: held back, with "app-close-requested" pushed to the pages, until
// quitting has been confirmed (the close_control marker); then it goes through.
bool handle_close_request(const ipc::AppHandle& app, const std::string& label);

// Another start of the application: the window "main" is un-minimised and focused (a window hidden
// to the tray stays hidden).
void on_second_instance(const ipc::AppHandle& app);

// A left click (on release) or a left double-click shows and focuses "main".
void handle_tray_icon_event(const ipc::AppHandle& app, shell::TrayIconEvent event);
// "show" shows and focuses "main", "hide" hides it; other ids do nothing.
void handle_tray_menu_event(const ipc::AppHandle& app, const std::string& item_id);

}  // namespace vam
