#include "commands/context_menu_commands.hpp"

#include "logging/log.hpp"

namespace vam::commands::context_menu_commands {

namespace {
constexpr const char* kContextMenuCommandsLog = "commands::context_menu_commands";
}

[[nodiscard]] awaitable<Status> handle_context_shortcut(std::string shortcut, std::optional<std::string>,
                                                        ipc::State<shell::WindowShell> shell) {
    VAM_LOG_DEBUG(kContextMenuCommandsLog, "[CONTEXT-MENU] Handling keyboard shortcut: {}", shortcut);
    if (shortcut == "Ctrl+C" || shortcut == "Cmd+C") {
        VAM_LOG_INFO(kContextMenuCommandsLog, "[CONTEXT-MENU] Copy shortcut triggered");
    } else if (shortcut == "Ctrl+X" || shortcut == "Cmd+X") {
        VAM_LOG_INFO(kContextMenuCommandsLog, "[CONTEXT-MENU] Cut shortcut triggered");
    } else if (shortcut == "Ctrl+V" || shortcut == "Cmd+V") {
        VAM_LOG_INFO(kContextMenuCommandsLog, "[CONTEXT-MENU] Paste shortcut triggered");
    } else if (shortcut == "F5") {
        VAM_LOG_INFO(kContextMenuCommandsLog, "[CONTEXT-MENU] Refresh shortcut triggered");
        if (shell->has_window(shell::kMainWindow)) {
            (void)co_await blocking(
                [shell] { return shell->eval(shell::kMainWindow, "window.location.reload();"); });
            VAM_LOG_DEBUG(kContextMenuCommandsLog, "[CONTEXT-MENU] Window reload executed");
        } else {
            VAM_LOG_WARN(kContextMenuCommandsLog, "[CONTEXT-MENU] Main window not found for refresh");
        }
    } else {
        VAM_LOG_ERROR(kContextMenuCommandsLog, "[CONTEXT-MENU] Unknown shortcut: {}", shortcut);
        co_return err("Unknown shortcut: " + shortcut);
    }
    co_return Status{};
}

[[nodiscard]] awaitable<Result<std::string>> clipboard_manager_custom(std::string command,
                                                                      std::optional<std::string> text,
                                                                      ipc::State<shell::WindowShell> shell) {
    VAM_LOG_DEBUG(kContextMenuCommandsLog, "[CONTEXT-MENU] Executing clipboard command: {}", command);
    if (command == "read-text") {
        auto read = co_await blocking([shell] { return shell->read_clipboard_text(); });
        if (!read) {
            VAM_LOG_ERROR(kContextMenuCommandsLog, "[CONTEXT-MENU] Failed to read clipboard: {}",
                          read.error());
            co_return err("Failed to read clipboard: " + read.error());
        }
        VAM_LOG_INFO(kContextMenuCommandsLog,
                     "[CONTEXT-MENU] Successfully read text from clipboard ({} chars)", read->size());
        co_return read;
    }
    if (command == "write-text") {
        if (!text) {
            VAM_LOG_WARN(kContextMenuCommandsLog, "[CONTEXT-MENU] No text provided for write-text command");
            co_return err("No text provided to write to clipboard");
        }
        auto written = co_await blocking([shell, t = *text] { return shell->write_clipboard_text(t); });
        if (!written) {
            VAM_LOG_ERROR(kContextMenuCommandsLog, "[CONTEXT-MENU] Failed to write to clipboard: {}",
                          written.error());
            co_return err("Failed to write to clipboard: " + written.error());
        }
        VAM_LOG_INFO(kContextMenuCommandsLog,
                     "[CONTEXT-MENU] Successfully wrote text to clipboard ({} chars)", text->size());
        co_return std::string("Text written to clipboard");
    }
    VAM_LOG_ERROR(kContextMenuCommandsLog, "[CONTEXT-MENU] Invalid clipboard command: {}", command);
    co_return err("Invalid clipboard command");
}

}  // namespace vam::commands::context_menu_commands
