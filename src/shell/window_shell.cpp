/*
 * Routes a chosen tray item by id: the first entry with that id decides, empty ids never match,
 * and unknown ids or unset callbacks do nothing.
 */
#include "shell/window_shell.hpp"

namespace vam::shell {

void dispatch_tray_item(const std::vector<TrayMenuItem>& menu, const ShellCallbacks& callbacks,
                        const std::string& item_id) {
    for (const auto& item : menu) {
        if (item.id.empty() || item.id != item_id) continue;
        if (item.is_quit) {
            if (callbacks.exit) callbacks.exit(0);
        } else if (callbacks.tray_menu_event) {
            callbacks.tray_menu_event(item_id);
        }
        return;
    }
}

}  // namespace vam::shell
