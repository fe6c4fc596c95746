#include "commands/config_scheduler_commands.hpp"

#include "commands/rcon_manager_commands/support.hpp"
#include "database/config_scheduler.hpp"
#include "database/event_scheduler.hpp"
#include "logging/log.hpp"
#include "model/stored_json.hpp"
#include "utils/ini_text.hpp"
#include "utils/path_component.hpp"
#include "utils/time.hpp"

namespace vam::commands::config_scheduler_commands {

namespace {

constexpr const char* kConfigSchedulerCommandsLog = "commands::config_scheduler_commands";

// Runs a database operation on the shared connection; its failure follows `prefix`.
template <class F>
[[nodiscard]] auto on_db(const Db& db, std::string prefix, F fn)
    -> awaitable<std::invoke_result_t<F, database::Connection&>> {
    using R = std::invoke_result_t<F, database::Connection&>;
    auto done = co_await with_db(db.ptr, std::move(fn));
    if (!done.ok() && done.error().rfind("Database lock error: ", 0) != 0)
        co_return R(err(prefix + done.error()));
    co_return done;
}

// The group's name becomes a folder of the shared files, so it must stay one plain name.
Status check_global_group(const CreateConfigScheduledChangeRequest& r) {
    if (r.global_group_name && !utils::is_single_path_component(*r.global_group_name))
        return err("Invalid global group name: " + *r.global_group_name);
    return {};
}

// A line break would write lines of its own into the file (a new section, keys the operator never
// asked for), and a revert restores only the key's value: such a change is never stored. The
// pairs of a multi-key value are judged, not its JSON text.
Status check_line_breaks(const CreateConfigScheduledChangeRequest& r) {
    auto value_breaks = [](const std::string& value, bool multikey) {
        if (!multikey) return utils::has_line_break(value);
        auto pairs = parse_multikey_pairs(value);
        if (!pairs.ok()) return false;  // refused with its own text when it is applied
        for (const auto& p : *pairs)
            if (utils::has_line_break(p.match) || utils::has_line_break(p.value)) return true;
        return false;
    };
    bool breaks = utils::has_line_break(r.section.value_or("")) ||
                  utils::has_line_break(r.key.value_or("")) ||
                  value_breaks(r.value.value_or(""), r.is_multikey.value_or(false));
    for (const auto& e : r.config_entries.value_or(std::vector<ConfigEntry>{}))
        breaks = breaks || utils::has_line_break(e.section.value_or("")) || utils::has_line_break(e.key) ||
                 value_breaks(e.value, e.is_multikey);
    if (breaks) return err("Invalid config change: a section, key or value cannot hold a line break");
    return {};
}

// The change as stored, for a command that acts on it at once.
[[nodiscard]] awaitable<Result<ConfigScheduledChange>> stored_change(const Db& db, std::int64_t id) {
    co_return co_await on_db(db, "Failed to get scheduled config change: ", [id](database::Connection& c) {
        return database::find_config_scheduled_change(c, id);
    });
}

}  // namespace

[[nodiscard]] awaitable<Result<ConfigScheduledChange>> create_config_scheduled_change(
    CreateConfigScheduledChangeRequest request, Db db) {
    VAM_LOG_INFO(kConfigSchedulerCommandsLog, "[CONFIG_SCHEDULER] Creating scheduled config change: {}",
                 request.name);
    VAM_CO_TRY_VOID(check_global_group(request));
    VAM_CO_TRY_VOID(check_line_breaks(request));
    co_return co_await on_db(db, "Failed to create scheduled config change: ",
                             [request = std::move(request)](database::Connection& c) {
                                 return database::insert_config_scheduled_change(c, request,
                                                                                 unix_seconds_now());
                             });
}

[[nodiscard]] awaitable<Result<ConfigScheduledChange>> update_config_scheduled_change(
    UpdateConfigScheduledChangeRequest request, Db db) {
    VAM_LOG_INFO(kConfigSchedulerCommandsLog,
                 "[CONFIG_SCHEDULER] Updating scheduled config change: {} (id={})", request.name, request.id);
    VAM_CO_TRY_VOID(check_global_group(request));
    VAM_CO_TRY_VOID(check_line_breaks(request));
    co_return co_await on_db(db, "Failed to update scheduled config change: ",
                             [request = std::move(request)](database::Connection& c) {
                                 return database::update_config_scheduled_change_definition(
                                     c, request, unix_seconds_now());
                             });
}

[[nodiscard]] awaitable<Result<ConfigScheduledChange>> toggle_config_scheduled_change(std::int64_t id,
                                                                                      bool is_active, Db db) {
    VAM_LOG_INFO(kConfigSchedulerCommandsLog,
                 "[CONFIG_SCHEDULER] Toggling scheduled config change id={} active={}", id, is_active);
    co_return co_await on_db(
        db, "Failed to toggle scheduled config change: ", [id, is_active](database::Connection& c) {
            return database::set_config_scheduled_change_active(c, id, is_active, unix_seconds_now());
        });
}

[[nodiscard]] awaitable<Status> delete_config_scheduled_change(std::int64_t id, Db db) {
    VAM_LOG_INFO(kConfigSchedulerCommandsLog, "[CONFIG_SCHEDULER] Deleting scheduled config change id={}",
                 id);
    VAM_CO_TRY(
        const bool deleted,
        co_await on_db(db, "Failed to delete scheduled config change: ", [id](database::Connection& c) {
            return database::delete_config_scheduled_change_row(c, id);
        }));
    if (!deleted) co_return err("Cannot delete a change that is currently applied. Revert it first.");
    co_return Status{};
}

[[nodiscard]] awaitable<Result<std::vector<ConfigScheduledChange>>> get_config_scheduled_changes(
    std::optional<bool> active_only, Db db) {
    co_return co_await on_db(db, "Failed to get scheduled config changes: ",
                             [active = active_only.value_or(false)](database::Connection& c) {
                                 return database::list_config_scheduled_changes(c, active);
                             });
}

[[nodiscard]] awaitable<Result<std::vector<ConfigScheduledChange>>> get_config_scheduled_changes_for_profile(
    std::string profile_uuid, std::optional<bool> active_only, Db db) {
    co_return co_await on_db(
        db, "Failed to get scheduled config changes: ",
        [uuid = std::move(profile_uuid), active = active_only.value_or(false)](database::Connection& c) {
            return database::list_config_scheduled_changes_for_profile(c, uuid, active);
        });
}

[[nodiscard]] awaitable<Status> apply_config_change_now(std::int64_t change_id, Db db, Scheduler scheduler) {
    VAM_LOG_INFO(kConfigSchedulerCommandsLog, "[CONFIG_SCHEDULER] Manually applying config change id={}",
                 change_id);
    VAM_CO_TRY(auto change, co_await stored_change(db, change_id));
    co_return co_await scheduler->apply_change_now(std::move(change));
}

[[nodiscard]] awaitable<Status> revert_config_change_now(std::int64_t change_id, Db db, Scheduler scheduler) {
    VAM_LOG_INFO(kConfigSchedulerCommandsLog, "[CONFIG_SCHEDULER] Manually reverting config change id={}",
                 change_id);
    VAM_CO_TRY(auto change, co_await stored_change(db, change_id));
    co_return co_await scheduler->revert_change_now(std::move(change));
}

[[nodiscard]] awaitable<Result<std::vector<ConfigSchedulerHistoryEntry>>> get_config_scheduler_history(
    std::optional<std::int64_t> change_id, std::optional<std::string> profile_uuid,
    std::optional<std::string> action, std::optional<std::uint32_t> limit,
    std::optional<std::uint32_t> offset, Db db) {
    database::ConfigHistoryFilter filter{change_id, std::move(profile_uuid), std::move(action), limit,
                                         offset};
    co_return co_await on_db(
        db, "Failed to get history entries: ", [filter = std::move(filter)](database::Connection& c) {
            return database::get_config_scheduler_history(c, filter);
        });
}

[[nodiscard]] awaitable<Result<std::int64_t>> delete_old_config_scheduler_history(std::int64_t days, Db db) {
    VAM_LOG_INFO(kConfigSchedulerCommandsLog,
                 "[CONFIG_SCHEDULER] Deleting history entries older than {} days", days);
    VAM_CO_TRY(const std::int64_t cutoff, database::history_cutoff(days, unix_seconds_now()));
    co_return co_await on_db(
        db, "Failed to delete old history entries: ", [cutoff, days](database::Connection& c) {
            return database::delete_config_history_before(c, cutoff, days);
        });
}

[[nodiscard]] awaitable<Status> start_config_scheduler(Scheduler scheduler) {
    VAM_LOG_INFO(kConfigSchedulerCommandsLog, "[CONFIG_SCHEDULER] Starting config scheduler service");
    co_return scheduler->start();
}

[[nodiscard]] awaitable<Status> stop_config_scheduler(Scheduler scheduler) {
    VAM_LOG_INFO(kConfigSchedulerCommandsLog, "[CONFIG_SCHEDULER] Stopping config scheduler service");
    co_return scheduler->stop();
}

[[nodiscard]] awaitable<Result<Json>> get_config_scheduler_status(Scheduler scheduler) {
    co_return Json{{"is_running", scheduler->is_running()}};
}

}  // namespace vam::commands::config_scheduler_commands

namespace vam::commands {

awaitable<Result<std::optional<ConsoleOutcome>>> ConfigSchedulerRconConsole::run_on_server(
    std::string profile_uuid, std::string command) {
    auto db = app_.state->try_get<DbConn>();
    if (!db) co_return err("Database connection not available");
    VAM_CO_TRY(auto ran, co_await execute_rcon_command_on_servers(app_, std::move(command),
                                                                  std::vector<std::string>{profile_uuid},
                                                                  "config_scheduler", false, std::move(db)));
    auto found = ran.results.find(profile_uuid);
    if (found == ran.results.end()) co_return std::optional<ConsoleOutcome>{};
    co_return std::optional<ConsoleOutcome>{
        ConsoleOutcome{found->second.success, found->second.response, found->second.error}};
}

}  // namespace vam::commands
