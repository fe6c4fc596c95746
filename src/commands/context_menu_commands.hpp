#pragma once
// The pages' own context menu: the refresh shortcut and the plain-text clipboard.
#include <optional>
#include <string>

#include "ipc/command.hpp"
#include "shell/window_shell.hpp"

namespace vam::commands::context_menu_commands {

[[nodiscard]] awaitable<Status> handle_context_shortcut(std::string shortcut,
                                                        std::optional<std::string> target_element,
                                                        ipc::State<shell::WindowShell> shell);
[[nodiscard]] awaitable<Result<std::string>> clipboard_manager_custom(std::string command,
                                                                      std::optional<std::string> text,
                                                                      ipc::State<shell::WindowShell> shell);

}  // namespace vam::commands::context_menu_commands
