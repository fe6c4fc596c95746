#pragma once
// The shell's application operations that answer from the application context alone: the
// version, name and identifier the pages show.
#include "shell/app_context.hpp"
#include "shell/plugins.hpp"

namespace vam::shell {

// "plugin:app|version", "plugin:app|name" and "plugin:app|identifier".
void add_app_operations(ShellPlugins& plugins, const ApplicationContext& context);

}  // namespace vam::shell
