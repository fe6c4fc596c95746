#pragma once
// The pages' window operations ("plugin:window|show" and the like), answered by the window shell.
// Only the window "main" may be named.
#include <memory>

#include "shell/plugins.hpp"
#include "shell/window_shell.hpp"

namespace vam::shell {

void add_window_plugins(ShellPlugins& plugins, std::shared_ptr<WindowShell> shell);

}  // namespace vam::shell
