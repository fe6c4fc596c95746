#include "shell/dialog_plugins.hpp"

#include "ipc/command.hpp"
#include "logging/log.hpp"
#include "model/json.hpp"
#include "runtime/runtime.hpp"

namespace vam::shell {

namespace {

constexpr const char* kModule = "shell::dialog_plugins";

// An optional argument of the expected type; a present one of another type is refused.
template <class T>
Result<std::optional<T>> optional_arg(const ipc::Invocation& inv, const char* key) {
    return ipc::ArgExtractor<std::optional<T>>::extract(inv, key);
}

}  // namespace

void add_dialog_plugins(ShellPlugins& plugins, std::shared_ptr<WindowShell> shell) {
    plugins.add("plugin:dialog|open", [shell](ipc::Invocation inv, ipc::ReplyHandle reply) {
        auto directory = optional_arg<bool>(inv, "directory");
        auto multiple = optional_arg<bool>(inv, "multiple");
        auto title = optional_arg<std::string>(inv, "title");
        auto start = optional_arg<std::string>(inv, "defaultPath");
        if (!directory) return reply(ipc::reply_error(directory.error()));
        if (!multiple) return reply(ipc::reply_error(multiple.error()));
        if (!title) return reply(ipc::reply_error(title.error()));
        if (!start) return reply(ipc::reply_error(start.error()));
        if (!directory->value_or(false) || multiple->value_or(false))
            return reply(ipc::reply_error("Only the choice of one folder is supported"));
        // The chooser waits for the operator, so it never holds the page server's thread.
        Runtime::get().blocking_pool().post(
            [shell, reply = std::move(reply), title = title->value_or(""), start = start->value_or("")] {
                auto chosen = shell->pick_folder(title, start);
                if (!chosen.ok()) {
                    VAM_LOG_WARN(kModule, "[DIALOG] The folder chooser failed: {}", chosen.error());
                    return reply(ipc::reply_error("Failed to open the folder chooser: " + chosen.error()));
                }
                reply(ipc::Reply{true, *chosen ? json_write(Json(**chosen)) : "null"});
            });
    });
}

}  // namespace vam::shell
