#pragma once
// The pages' "plugin:dialog|open": the desktop's folder chooser over the main window. The page
// names the chooser's title and starting folder; the reply is the chosen folder, or null when the
// operator cancelled. Only folder selection exists.
#include <memory>

#include "shell/plugins.hpp"
#include "shell/window_shell.hpp"

namespace vam::shell {

void add_dialog_plugins(ShellPlugins& plugins, std::shared_ptr<WindowShell> shell);

}  // namespace vam::shell
