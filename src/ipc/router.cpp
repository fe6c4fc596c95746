#include "ipc/router.hpp"

#include <array>
#include <cctype>
#include <exception>
#include <optional>
#include <variant>

#include "logging/log.hpp"
#include "runtime/start_here.hpp"
#include "utils/path_component.hpp"

namespace vam::ipc {

namespace {

std::string exception_cause(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return ex.what();
    } catch (...) {
        return "unknown exception";
    }
}

// A handler that throws is a fault of that command alone: the call gets an error reply and every
// other call goes on as before.
Reply failed_reply(const std::string& command, std::exception_ptr e) {
    std::string text = "Command " + command + " failed: " + exception_cause(e);
    VAM_LOG_ERROR("ipc::router", "{}", text);
    return reply_error(text);
}

awaitable<void> run_task(const CommandEntry* entry, Invocation inv, ReplyHandle reply) {
    std::string command = inv.command;
    Reply out;
    try {
        out = co_await entry->run_async(std::move(inv));
    } catch (...) {
        out = failed_reply(command, std::current_exception());
    }
    reply(std::move(out));
}

// A plain handler, run on the calling thread.
void run_plain(const CommandEntry* entry, Invocation inv, const ReplyHandle& reply) {
    Reply out;
    try {
        out = entry->run_sync(std::move(inv));
    } catch (...) {
        out = failed_reply(entry->name, std::current_exception());
    }
    reply(std::move(out));
}

// Named like a path or a file name, by the end of the key, in camelCase or snake_case:
// "installPath", "cacheDirectory", "targetInstallPaths", "backup_filename".
bool is_path_key(std::string_view key) {
    static constexpr std::array<std::string_view, 9> kEndings = {
        "path", "paths", "directory", "directories", "dir", "folder", "folders", "filename", "filenames"};
    std::string lower(key);
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (auto e : kEndings)
        if (lower.size() >= e.size() && lower.compare(lower.size() - e.size(), e.size(), e) == 0) return true;
    return false;
}

// A string under a path key, at the top of the arguments, inside a request record or in a list.
bool path_holds_nul(const Json& v, bool is_path) {
    if (v.is_string()) return is_path && utils::contains_nul(v.get_ref<const std::string&>());
    if (v.is_array()) {
        for (const auto& e : v)
            if (path_holds_nul(e, is_path)) return true;
    } else if (v.is_object()) {
        for (const auto& [k, e] : v.items())
            if (path_holds_nul(e, is_path || is_path_key(k))) return true;
    }
    return false;
}

// A path holding NUL in the arguments: the shared path validator's refusal.
std::optional<std::string> path_argument_fault(const Invocation& inv) {
    const Json* payload = std::get_if<Json>(&inv.payload);
    if (payload && path_holds_nul(*payload, false)) return std::string(utils::kNulPathText);
    return std::nullopt;
}

}  // namespace

std::string command_not_found(std::string_view name) {
    return "Command " + std::string(name) + " not found";
}

bool dispatch_command(Invocation inv, ReplyHandle reply, const CommandTable& table) {
    const CommandEntry* entry = table.find(inv.command);
    if (!entry) return false;
    // Before any argument is read: every command refuses such a path the same way, at once.
    if (auto fault = path_argument_fault(inv)) {
        reply(reply_error(*fault));
        return true;
    }
    if (entry->kind == Kind::Sync) {
        run_plain(entry, std::move(inv), reply);
        return true;
    }
    // The table outlives every task it starts (the program's table lives as long as the process).
    // A task's steps up to its first wait run here: a short one answers without waking a worker.
    if (entry->task) {
        start_here(run_task(entry, std::move(inv), std::move(reply)), [](std::exception_ptr e) {
            if (e) report_task_exception(e, "command task");
        });
        return true;
    }
    // A plain handler may block throughout, so it runs where blocking work runs.
    Runtime::get().blocking_pool().post([entry, inv = std::move(inv), reply = std::move(reply)]() mutable {
        run_plain(entry, std::move(inv), reply);
    });
    return true;
}

}  // namespace vam::ipc
