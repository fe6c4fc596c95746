// The execution core: one console command to the chosen servers, at most kMaxParallelTargets at
// once, each server's steps in order (save, configuration, exchange, history row, game-log rows).
#include <algorithm>
#include <exception>
#include <mutex>

#include "commands/rcon_commands/support.hpp"
#include "commands/rcon_manager_commands/replies.hpp"
#include "commands/rcon_manager_commands/support.hpp"
#include "database/profiles.hpp"
#include "database/rcon_game_logs.hpp"
#include "database/rcon_manager.hpp"
#include "database/time_text.hpp"
#include "ipc/event_list.hpp"
#include "ipc/events.hpp"
#include "logging/log.hpp"
#include "services/local_bridge_client.hpp"
#include "services/local_bridge_config.hpp"
#include "services/rcon_pool.hpp"
#include "utils/rcon_text.hpp"

namespace vam::commands {

namespace {

using rcon_manager_detail::kRconManagerCommandsRepliesLog;
using rcon_manager_detail::log_lock_error;

// Runs job(i) for every i below n on the blocking pool, at most `width` at a time, and resumes the
// caller once all have ended; the first exception a job throws is rethrown in the caller.
template <class F>
[[nodiscard]] awaitable<void> blocking_each(std::size_t n, std::size_t width, F job) {
    if (n == 0) co_return;
    struct Shared {
        std::mutex m;
        std::size_t next = 0;
        std::size_t running = 0;
        std::exception_ptr failure;
    };
    auto shared = std::make_shared<Shared>();
    auto fn = std::make_shared<F>(std::move(job));
    co_await asio::async_initiate<decltype(use_awaitable), void(std::exception_ptr)>(
        [shared, fn, n, width](auto handler) {
            auto h = std::make_shared<decltype(handler)>(std::move(handler));
            const std::size_t workers = std::min(n, width);
            shared->running = workers;
            for (std::size_t w = 0; w < workers; ++w)
                Runtime::get().blocking_pool().post([shared, fn, h, n] {
                    for (;;) {
                        std::size_t i = 0;
                        {
                            std::lock_guard l(shared->m);
                            if (shared->next >= n) break;
                            i = shared->next++;
                        }
                        try {
                            (*fn)(i);
                        } catch (...) {
                            std::lock_guard l(shared->m);
                            if (!shared->failure) shared->failure = std::current_exception();
                        }
                    }
                    std::exception_ptr failure;
                    {
                        std::lock_guard l(shared->m);
                        if (--shared->running != 0) return;
                        failure = shared->failure;
                    }
                    auto ex = asio::get_associated_executor(*h);
                    asio::dispatch(ex, [h, failure]() mutable { (*h)(failure); });
                });
        },
        use_awaitable);
}

struct Run {
    ipc::AppHandle app;
    DbConn& db;
    const std::string& command;
    const std::string& execution_type;
    bool save_world;
};

void push_log_row(const ipc::AppHandle& app, const Profile& p, const std::string& content,
                  const std::string& type, std::int64_t timestamp) {
    // These pushes write the keys in ascending order, the log service's in field order.
    (void)ipc::emit::rcon_game_log(
        app, {RconGameLogEvent{p.uuid, p.name, content, type, timestamp}, ipc::emit::KeyOrder::Ascending});
}

// The world saved through the plugin's pipe when it is set up for this profile, else over RCON;
// the success text, or why it failed. Blocks for the exchanges.
Result<std::string> save_world_before_command(const Run& run, const Profile& p) {
    if (is_helper_plugin_installed(p.install_path) && bridge_endpoint_for(p.install_path, p.uuid)) {
        auto saved = bridge_save_world(p.install_path, p.uuid);
        if (saved.ok()) return std::string("SaveWorld succeeded via VelkorServerManagerHelper");
        VAM_LOG_WARN(
            kRconManagerCommandsRepliesLog,
            "[RCON-MANAGER] SaveWorld via Local Bridge failed on [{}] ({}), falling back to RCON: {}", p.name,
            p.uuid, saved.error());
    }
    VAM_TRY(auto config, get_rcon_config_for_profile(p.uuid, run.db));
    auto [connected, reply] = rcon_pool_of(run.app)->exchange(config, "SaveWorld");
    if (!connected) return err(reply.take_error());
    if (!reply.ok()) return err("RCON SaveWorld failed: " + reply.error());
    if (rcon_text::is_blank(*reply)) return std::string("SaveWorld succeeded via RCON (no response body)");
    return "SaveWorld succeeded via RCON: " + *reply;
}

// The reply, or the reason the attempt failed. The connection closes before this returns.
Result<std::string> exchange(const Run& run, const Profile& p) {
    VAM_TRY(auto config, get_rcon_config_for_profile(p.uuid, run.db));
    auto [connected, reply] = rcon_pool_of(run.app)->exchange(config, run.command);
    if (!connected) return err(reply.take_error());
    if (!reply.ok()) return err("Failed to execute command '" + run.command + "': " + reply.error());
    return std::move(reply);
}

// The history row, then the command line and its outcome line with their events; the lock's
// failure when it cannot be had (write failures are passed over).
Status record(const Run& run, const Profile& p, const Result<std::string>& outcome, std::int64_t t) {
    const bool ok = outcome.ok();
    {
        VAM_TRY(auto guard, run.db.lock_db());
        (void)database::insert_command_history(*guard, p.uuid, run.command, ok ? *outcome : std::string(), ok,
                                               run.execution_type);
    }
    VAM_TRY(auto guard, run.db.lock_db());
    const std::string command_line = "COMMAND: " + run.command;
    (void)database::insert_rcon_game_log(*guard, p.uuid, command_line, "command", "Manual", t);
    push_log_row(run.app, p, command_line, "command", t);
    // A failed attempt is written as the error it was: the server never received the command.
    std::string content, type;
    if (ok) {
        content = "RESPONSE: " + (rcon_text::is_blank(*outcome) ? std::string(kNoResponseText) : *outcome);
        type = "command_response";
    } else {
        content = "ERROR: " + outcome.error();
        type = "command_error";
    }
    (void)database::insert_rcon_game_log(*guard, p.uuid, content, type, "Manual", t + 1);
    push_log_row(run.app, p, content, type, t + 1);
    return {};
}

ServerCommandResult run_on_server(const Run& run, const Profile& p) {
    VAM_LOG_DEBUG(kRconManagerCommandsRepliesLog, "[RCON-MANAGER] Executing command on server: {}", p.name);
    if (run.save_world) {
        auto saved = save_world_before_command(run, p);
        if (!saved.ok()) {
            VAM_LOG_ERROR(kRconManagerCommandsRepliesLog,
                          "[RCON-MANAGER] SaveWorld failed before '{}' on server [{}] ({}): {}", run.command,
                          p.name, p.uuid, saved.error());
            return {
                false, "",
                "SaveWorld failed before command execution: " + saved.error() + ". Command was not executed.",
                p.name};
        }
        VAM_LOG_INFO(kRconManagerCommandsRepliesLog,
                     "[RCON-MANAGER] SaveWorld succeeded before '{}' on server [{}] ({}): {}", run.command,
                     p.name, p.uuid, *saved);
    }
    const std::int64_t t = database::unix_seconds_now();
    auto outcome = exchange(run, p);
    auto recorded = record(run, p, outcome, t);
    std::optional<std::string> reason;
    if (!recorded.ok())
        reason = recorded.error();
    else if (!outcome.ok())
        reason = outcome.error();
    if (reason) {
        VAM_LOG_ERROR(kRconManagerCommandsRepliesLog, "[RCON-MANAGER] Command failed on server [{}] ({}): {}",
                      p.name, p.uuid, *reason);
        return {false, "", reason, p.name};
    }
    VAM_LOG_INFO(kRconManagerCommandsRepliesLog, "[RCON-MANAGER] Command succeeded on server: [{}] ({})",
                 p.name, p.uuid);
    return {true, *outcome, std::nullopt, p.name};
}

}  // namespace

[[nodiscard]] awaitable<Result<CommandExecutionResult>> execute_rcon_command_on_servers(
    ipc::AppHandle app, std::string command, std::optional<std::vector<std::string>> profile_uuids,
    std::optional<std::string> execution_type, bool save_world_before_execute, std::shared_ptr<DbConn> db) {
    VAM_LOG_INFO(kRconManagerCommandsRepliesLog, "[RCON-MANAGER] Executing RCON command: '{}'", command);
    VAM_CO_TRY(auto profiles, co_await with_db(
                                  db,
                                  [](database::Connection& c) -> Result<std::vector<Profile>> {
                                      auto all = database::get_all_profiles(c);
                                      if (!all.ok())
                                          VAM_LOG_ERROR(kRconManagerCommandsRepliesLog,
                                                        "[RCON-MANAGER] Failed to list profiles: {}",
                                                        all.error());
                                      return all;
                                  },
                                  log_lock_error));
    std::vector<Profile> targets;
    if (!profile_uuids) {
        targets = std::move(profiles);
        VAM_LOG_INFO(kRconManagerCommandsRepliesLog, "[RCON-MANAGER] Broadcasting to all {} servers",
                     targets.size());
    } else {
        for (auto& p : profiles)
            if (std::find(profile_uuids->begin(), profile_uuids->end(), p.uuid) != profile_uuids->end())
                targets.push_back(std::move(p));
        VAM_LOG_INFO(kRconManagerCommandsRepliesLog, "[RCON-MANAGER] Targeting {} specific servers",
                     targets.size());
    }
    const std::string type = execution_type.value_or("manual");

    if (!profile_uuids) {
        const std::size_t n = targets.size();
        VAM_CO_TRY_VOID(co_await with_db(
            db,
            [&](database::Connection& c) -> Status {
                // The summary says what was sent, not how it went; a failed write does not stop the run.
                (void)database::insert_command_history(
                    c, std::nullopt, command, "Broadcast command sent to " + std::to_string(n) + " servers",
                    true, type);
                return {};
            },
            log_lock_error));
        VAM_LOG_INFO(kRconManagerCommandsRepliesLog, "[RCON-MANAGER] Logged broadcast command to {} servers",
                     n);
    }

    std::vector<ServerCommandResult> outcomes(targets.size());
    const Run run{app, *db, command, type, save_world_before_execute};
    co_await blocking_each(targets.size(), kMaxParallelTargets,
                           [&](std::size_t i) { outcomes[i] = run_on_server(run, targets[i]); });

    CommandExecutionResult out;
    std::size_t successes = 0;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (outcomes[i].success) {
            ++successes;
            out.success = true;
        }
        out.results.insert_or_assign(targets[i].uuid, std::move(outcomes[i]));
    }
    VAM_LOG_INFO(kRconManagerCommandsRepliesLog,
                 "[RCON-MANAGER] Command execution completed: {} successes out of {} targets", successes,
                 out.results.size());
    co_return out;
}

}  // namespace vam::commands
