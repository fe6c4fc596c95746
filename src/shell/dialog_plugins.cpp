#include "shell/dialog_plugins.hpp"

#include "ipc/command.hpp"
#include "logging/log.hpp"
#include "model/json.hpp"
#include "runtime/runtime.hpp"

namespace vam::shell {

namespace {

constexpr const char* kDialogPluginsLog = "shell::dialog_plugins";

// An optional argument of the expected type; a present one of another type is refused.
template <class T>
Result<std::optional<T>> optional_arg(const ipc::Invocation& inv, const char* key) {
    return ipc::ArgExtractor<std::optional<T>>::extract(inv, key);
}

// `filters`: a list of {name, extensions}, the extensions without their dot.
Result<std::vector<FileFilter>> filters_arg(const ipc::Invocation& inv) {
    VAM_TRY(auto raw, optional_arg<Json>(inv, "filters"));
    std::vector<FileFilter> filters;
    if (!raw) return filters;
    auto refuse = [&] {
        return ipc::invalid_args("filters", inv.command, "expected a list of {name, extensions} objects");
    };
    if (!raw->is_array()) return refuse();
    for (const auto& f : *raw) {
        if (!f.is_object() || !f.contains("name") || !f["name"].is_string() || !f.contains("extensions") ||
            !f["extensions"].is_array())
            return refuse();
        FileFilter filter{f["name"].get<std::string>(), {}};
        for (const auto& e : f["extensions"]) {
            if (!e.is_string()) return refuse();
            filter.extensions.push_back(e.get<std::string>());
        }
        filters.push_back(std::move(filter));
    }
    return filters;
}

Result<QuestionKind> kind_arg(const ipc::Invocation& inv) {
    VAM_TRY(auto kind, optional_arg<std::string>(inv, "kind"));
    const std::string k = kind.value_or("info");
    if (k == "info") return QuestionKind::Info;
    if (k == "warning") return QuestionKind::Warning;
    if (k == "error") return QuestionKind::Error;
    return ipc::invalid_args("kind", inv.command, "expected \"info\", \"warning\" or \"error\"");
}

// The dialog waits for the operator, so it never holds the page server's thread. A shell without
// a native dialog says so in its own words, which the pages recognise; other failures name the
// dialog that failed.
template <class T, class Show, class Write>
void answer_on_pool(ipc::ReplyHandle reply, const char* what, Show show, Write write) {
    Runtime::get().blocking_pool().post([reply = std::move(reply), what, show = std::move(show),
                                         write = std::move(write)] {
        Result<T> answer = show();
        if (!answer.ok()) {
            if (answer.error() == kNoNativeDialog) return reply(ipc::reply_error(kNoNativeDialog));
            VAM_LOG_WARN(kDialogPluginsLog, "[DIALOG] The {} failed: {}", what, answer.error());
            return reply(ipc::reply_error(std::string("Failed to open the ") + what + ": " + answer.error()));
        }
        reply(ipc::Reply{true, json_write(write(*answer))});
    });
}

Json optional_json(const std::optional<std::string>& s) {
    return s ? Json(*s) : Json(nullptr);
}

}  // namespace

void add_dialog_plugins(ShellPlugins& plugins, std::shared_ptr<WindowShell> shell) {
    plugins.add("plugin:dialog|open", [shell](ipc::Invocation inv, ipc::ReplyHandle reply) {
        auto directory = optional_arg<bool>(inv, "directory");
        auto multiple = optional_arg<bool>(inv, "multiple");
        auto title = optional_arg<std::string>(inv, "title");
        auto start = optional_arg<std::string>(inv, "defaultPath");
        auto filters = filters_arg(inv);
        if (!directory) return reply(ipc::reply_error(directory.error()));
        if (!multiple) return reply(ipc::reply_error(multiple.error()));
        if (!title) return reply(ipc::reply_error(title.error()));
        if (!start) return reply(ipc::reply_error(start.error()));
        if (!filters) return reply(ipc::reply_error(filters.error()));
        const bool several = multiple->value_or(false);
        if (directory->value_or(false)) {
            if (several) return reply(ipc::reply_error("Only the choice of one folder is supported"));
            return answer_on_pool<std::optional<std::string>>(
                std::move(reply), "folder chooser",
                [shell, title = title->value_or(""), start = start->value_or("")] {
                    return shell->pick_folder(title, start);
                },
                optional_json);
        }
        answer_on_pool<std::optional<std::vector<std::string>>>(
            std::move(reply), "file chooser",
            [shell, title = title->value_or(""), start = start->value_or(""), filters = *filters, several] {
                return shell->pick_files(title, start, filters, several);
            },
            [several](const std::optional<std::vector<std::string>>& paths) -> Json {
                if (!paths) return nullptr;
                if (several) return Json(*paths);
                return Json(paths->front());
            });
    });

    plugins.add("plugin:dialog|save", [shell](ipc::Invocation inv, ipc::ReplyHandle reply) {
        auto title = optional_arg<std::string>(inv, "title");
        auto proposed = optional_arg<std::string>(inv, "defaultPath");
        auto filters = filters_arg(inv);
        if (!title) return reply(ipc::reply_error(title.error()));
        if (!proposed) return reply(ipc::reply_error(proposed.error()));
        if (!filters) return reply(ipc::reply_error(filters.error()));
        answer_on_pool<std::optional<std::string>>(
            std::move(reply), "save chooser",
            [shell, title = title->value_or(""), proposed = proposed->value_or(""), filters = *filters] {
                return shell->pick_save_path(title, proposed, filters);
            },
            optional_json);
    });

    plugins.add("plugin:dialog|native", [shell](ipc::Invocation, ipc::ReplyHandle reply) {
        const NativeDialogs native = shell->native_dialogs();
        reply(ipc::Reply{
            true, json_write(Json{{"ask", native.ask}, {"open", native.open}, {"save", native.save}})});
    });

    plugins.add("plugin:dialog|ask", [shell](ipc::Invocation inv, ipc::ReplyHandle reply) {
        Question q;
        for (auto [key, field] :
             {std::pair{"title", &q.title}, std::pair{"message", &q.message},
              std::pair{"okLabel", &q.ok_label}, std::pair{"cancelLabel", &q.cancel_label}}) {
            auto v = optional_arg<std::string>(inv, key);
            if (!v) return reply(ipc::reply_error(v.error()));
            *field = v->value_or("");
        }
        auto kind = kind_arg(inv);
        if (!kind) return reply(ipc::reply_error(kind.error()));
        q.kind = *kind;
        answer_on_pool<bool>(
            std::move(reply), "question dialog", [shell, q] { return shell->ask(q); },
            [](bool yes) { return Json(yes); });
    });
}

}  // namespace vam::shell
