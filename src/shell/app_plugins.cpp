#include "shell/app_plugins.hpp"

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

}  // namespace vam::shell
