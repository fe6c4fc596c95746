#include "shell/app_plugins.hpp"

#include "ipc/command.hpp"
#include "ipc/events.hpp"

#include <cctype>

namespace vam::shell {

void add_app_operations(ShellPlugins& plugins, const ApplicationContext& context) {
    auto constant = [&plugins](const char* name, const std::string& value) {
        plugins.add(name, [body = json_write(Json(value))](ipc::Invocation, ipc::ReplyHandle reply) {
            reply(ipc::Reply{true, body});
        });
    };
    constant("plugin:app|version", context.version);
    constant("plugin:app|name", context.product_name);
    constant("plugin:app|identifier", context.identifier);
}

bool is_page_event_name(std::string_view name) {
    if (name.empty() || name.size() > 128) return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == ':' || c == '/'))
            return false;
    return true;
}

void add_event_operations(ShellPlugins& plugins) {
    plugins.add("plugin:event|emit", [](ipc::Invocation inv, ipc::ReplyHandle reply) {
        auto event = ipc::ArgExtractor<std::string>::extract(inv, "event");
        if (!event) return reply(ipc::reply_error(event.error()));
        if (!is_page_event_name(*event)) return reply(ipc::reply_error("Invalid event name: " + *event));
        auto payload = ipc::command_arg_lookup(inv, "payload");
        Json body = payload.ok() && *payload ? **payload : Json(nullptr);
        if (auto sent = ipc::emit_json_event(inv.app, *event, std::move(body)); !sent.ok())
            return reply(ipc::reply_error(sent.error()));
        reply(ipc::Reply{true, "null"});
    });
}

}  // namespace vam::shell
