#include "ipc/router.hpp"

#include <exception>
#include <variant>

#include "ipc/long_work.hpp"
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

[[nodiscard]] awaitable<void> run_task(const CommandEntry* entry, Invocation inv, ReplyHandle reply) {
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

}  // namespace

std::string command_not_found(std::string_view name) {
    return "Command " + std::string(name) + " not found";
}

bool dispatch_command(Invocation inv, ReplyHandle reply, const CommandTable& table) {
    const CommandEntry* entry = table.find(inv.command);
    if (!entry) return false;
    // Before any argument is read: every command refuses such a path the same way, at once.
    if (const Json* args = std::get_if<Json>(&inv.payload); args && utils::holds_nul_path(*args)) {
        reply(reply_error(utils::kNulPathText));
        return true;
    }
    // Long work is listed from the call's start to its answer, wherever its handler runs.
    if (entry->long_work) reply = hold_long_work(*entry, inv, std::move(reply));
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
