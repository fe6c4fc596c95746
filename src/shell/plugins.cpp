#include "shell/plugins.hpp"

namespace vam::shell {

bool is_plugin_command(std::string_view name) {
    return name.substr(0, kPluginPrefix.size()) == kPluginPrefix;
}

void ShellPlugins::add(std::string name, Handler handler) {
    std::lock_guard l(m_);
    handlers_[std::move(name)] = std::move(handler);
}

bool ShellPlugins::handle(ipc::Invocation inv, ipc::ReplyHandle reply) const {
    Handler h;
    {
        std::lock_guard l(m_);
        auto it = handlers_.find(inv.command);
        if (it == handlers_.end()) return false;
        h = it->second;
    }
    h(std::move(inv), std::move(reply));
    return true;
}

}  // namespace vam::shell
