#include "shell/shell_plugins.hpp"

#include "ipc/command.hpp"
#include "logging/log.hpp"
#include "platform/file_manager.hpp"

namespace vam::shell {

namespace {
constexpr const char* kShellPluginsLog = "shell::shell_plugins";
constexpr const char* kOpen = "plugin:shell|open";
}  // namespace

bool is_openable_address(std::string_view address) {
    for (std::string_view scheme : {"http://", "https://", "mailto:"})
        if (address.size() > scheme.size() && address.substr(0, scheme.size()) == scheme) return true;
    return false;
}

void add_shell_plugins(ShellPlugins& plugins, DesktopOpener open) {
    // The desktop's opener takes folders and addresses alike.
    if (!open) open = [](const std::string& address) { return platform::open_in_file_manager(address); };
    plugins.add(kOpen, [open](ipc::Invocation inv, ipc::ReplyHandle reply) {
        auto path = ipc::ArgExtractor<std::string>::extract(inv, "path");
        if (!path) return reply(ipc::reply_error(path.error()));
        const std::string address = std::move(path).value();
        if (!is_openable_address(address)) {
            VAM_LOG_WARN(kShellPluginsLog, "Refused to open {}: not a web or mail address", address);
            return reply(ipc::reply_error("Only http, https and mailto addresses can be opened: " + address));
        }
        if (auto opened = open(address); !opened)
            return reply(ipc::reply_error("Failed to open " + address + ": " + opened.error()));
        reply(ipc::Reply{true, "null"});
    });
}

}  // namespace vam::shell
