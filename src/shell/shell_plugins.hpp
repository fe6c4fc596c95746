#pragma once
// The pages' "plugin:shell|open": a link opened in the operator's browser or mail program, never
// inside the application's window. Only web and mail addresses are opened; the address reaches
// the desktop's opener as its one argument.
#include <functional>
#include <string>

#include "runtime/result.hpp"
#include "shell/plugins.hpp"

namespace vam::shell {

using DesktopOpener = std::function<Status(const std::string& address)>;

// True for the addresses "plugin:shell|open" hands on: http, https and mailto.
bool is_openable_address(std::string_view address);

// `open` starts the desktop's opener; by default xdg-open, not waited for.
void add_shell_plugins(ShellPlugins& plugins, DesktopOpener open = {});

}  // namespace vam::shell
