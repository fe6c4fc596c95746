#pragma once
// The pages' dialogs of the desktop, over the main window:
// - "plugin:dialog|open": with `directory` one folder; else one file (a path) or, with `multiple`,
//   several (a list), limited by `filters`; null when the operator cancelled;
// - "plugin:dialog|save": the path to save to, proposing `defaultPath`; null when cancelled;
// - "plugin:dialog|ask": a yes/no question (`title`, `kind`, `message`, `okLabel`, `cancelLabel`):
//   true or false.
// - "plugin:dialog|native": which of the three a native dialog answers ({"ask", "open", "save"}),
//   so that the pages show their own for the others without asking first.
// Without a native dialog each of the three fails with kNoNativeDialog unchanged, so the page asks
// itself.
#include <memory>

#include "shell/plugins.hpp"
#include "shell/window_shell.hpp"

namespace vam::shell {

void add_dialog_plugins(ShellPlugins& plugins, std::shared_ptr<WindowShell> shell);

}  // namespace vam::shell
