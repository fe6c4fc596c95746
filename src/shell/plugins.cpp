#include "shell/plugins.hpp"

#include <variant>

#include "logging/log.hpp"
#include "shell/embedded_pages.hpp"
#include "utils/path_component.hpp"

namespace vam::shell {

namespace {
constexpr const char* kPluginsLog = "shell::plugins";
}

bool is_plugin_command(std::string_view name) {
    return name.substr(0, kPluginPrefix.size()) == kPluginPrefix;
}

std::string plugin_not_allowed(std::string_view operation, std::string_view window_label) {
    return "Command " + std::string(operation) + " not allowed for window \"" + std::string(window_label) +
           "\" by its permission set";
}

ShellPlugins::ShellPlugins() : ShellPlugins(plugin_operation_permitted) {}

ShellPlugins::ShellPlugins(Permission permitted) : permitted_(std::move(permitted)) {}

void ShellPlugins::add(std::string name, Handler handler) {
    std::lock_guard l(m_);
    handlers_[std::move(name)] = std::move(handler);
}

bool ShellPlugins::handle(ipc::Invocation inv, ipc::ReplyHandle reply, std::string_view window_label) const {
    if (!permitted_(window_label, inv.command)) {
        VAM_LOG_WARN(kPluginsLog, "Refused {} from window {}: not in its permission set", inv.command,
                     window_label);
        reply(ipc::reply_error(plugin_not_allowed(inv.command, window_label)));
        return true;
    }
    Handler h;
    {
        std::lock_guard l(m_);
        auto it = handlers_.find(inv.command);
        if (it == handlers_.end()) return false;
        h = it->second;
    }
    // The same refusal as every command's ("defaultPath" of a dialog, the path that "open" opens).
    if (const Json* args = std::get_if<Json>(&inv.payload); args && utils::holds_nul_path(*args)) {
        reply(ipc::reply_error(utils::kNulPathText));
        return true;
    }
    h(std::move(inv), std::move(reply));
    return true;
}

}  // namespace vam::shell
