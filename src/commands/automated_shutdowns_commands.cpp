#include "commands/automated_shutdowns_commands.hpp"

#include "commands/automated_shutdowns_commands/scheduling.hpp"
#include "commands/profile_commands.hpp"
#include "database/profiles.hpp"
#include "logging/log.hpp"
#include "utils/time.hpp"

namespace vam::commands::automated_shutdowns_commands {

namespace {

constexpr const char* kModule = "commands::automated_shutdowns_commands";

using automated_restarts_commands::check_interval_value;
using automated_restarts_commands::locked_value;
using automated_restarts_commands::normalize_schedule_value;
using automated_restarts_commands::remove_scheduled_entries;
using automated_restarts_commands::scheduler_state_handle;

const char* bool_text(bool b) {
    return b ? "true" : "false";
}

std::string tag(const std::string& name, const std::string& uuid) {
    return "[SHUTDOWN] [" + name + " (" + uuid + ")] ";
}

}  // namespace

std::optional<std::int64_t> calculate_next_shutdown_time(const database::AutomatedShutdown& s,
                                                         std::int64_t now) {
    return automated_restarts_commands::calculate_next_schedule_time(
        {s.schedule_type,
         s.schedule_value,
         s.shutdown_time,
         {s.monday, s.tuesday, s.wednesday, s.thursday, s.friday, s.saturday, s.sunday},
         s.created_at,
         s.updated_at},
        now);
}

awaitable<Result<std::vector<ShutdownConfigSummary>>> list_shutdown_configs_with_next_time(
    std::shared_ptr<DbConn> db, std::int64_t now) {
    auto rows =
        co_await with_db(db, [](database::Connection& c) { return database::list_automated_shutdowns(c); });
    if (!rows.ok()) co_return err(rows.take_error());
    auto profiles = co_await profile_commands::list_all_profiles(db);
    if (!profiles.ok()) co_return err(profiles.take_error());
    std::vector<ShutdownConfigSummary> out;
    out.reserve(rows->size());
    for (auto& row : *rows) {
        ShutdownConfigSummary s;
        s.profile_name = "Unknown Profile";
        for (const auto& p : *profiles)
            if (p.uuid == row.profile_uuid) {
                s.profile_name = p.name;
                break;
            }
        if (row.enabled) s.next_shutdown_time = calculate_next_shutdown_time(row, now);
        s.shutdown = std::move(row);
        out.push_back(std::move(s));
    }
    co_return out;
}

awaitable<Result<std::vector<ShutdownConfigSummary>>> list_shutdown_configs_with_next_time(
    std::shared_ptr<DbConn> db) {
    co_return co_await list_shutdown_configs_with_next_time(std::move(db), unix_seconds_now());
}

Result<Json> serialize_shutdown_config_response(const database::AutomatedShutdown& row) {
    try {
        return JsonCodec<database::AutomatedShutdown>::write(row);
    } catch (const std::exception& e) {
        return err(e.what());
    }
}

awaitable<Result<Json>> set_automated_shutdown_config(Db db, std::string profile_uuid,
                                                      CreateAutomatedShutdownRequest config,
                                                      ipc::AppHandle app) {
    auto state = scheduler_state_handle(app);
    co_return co_await with_db(db.ptr, [&](database::Connection& c) -> Result<Json> {
        const std::string pre = tag(database::get_profile_name(c, profile_uuid), profile_uuid);
        VAM_LOG_INFO(kModule, "{}Setting automated shutdown config - enabled: {}, check_for_updates: {}", pre,
                     bool_text(config.enabled), bool_text(config.check_for_updates));
        if (config.schedule_type == ScheduleType::Interval)
            VAM_TRY_VOID(check_interval_value(config.schedule_value));
        {
            auto queue = state->shutdown_queue.lock();
            if (!queue.ok()) return err("Queue lock error: " + queue.error());
            const std::size_t removed =
                remove_scheduled_entries(**queue, state->shutdown_runs_queued, profile_uuid);
            if (removed > 0) VAM_LOG_INFO(kModule, "{}Cleared {} old scheduled shutdown(s)", pre, removed);
        }
        if (config.schedule_type == ScheduleType::Interval)
            if (auto anchored = normalize_schedule_value(config.schedule_value, unix_seconds_now()))
                config.schedule_value = std::move(*anchored);

        VAM_TRY(auto existing, database::find_automated_shutdown(c, profile_uuid));
        if (existing) {
            VAM_LOG_INFO(kModule, "{}Updating existing shutdown configuration", pre);
            UpdateAutomatedShutdownRequest u;
            u.enabled = config.enabled;
            u.schedule_type = config.schedule_type;
            u.schedule_value = config.schedule_value;
            u.shutdown_time = config.shutdown_time;
            u.monday = config.monday;
            u.tuesday = config.tuesday;
            u.wednesday = config.wednesday;
            u.thursday = config.thursday;
            u.friday = config.friday;
            u.saturday = config.saturday;
            u.sunday = config.sunday;
            u.reason = config.reason;
            u.check_for_updates = config.check_for_updates;
            VAM_TRY(auto row, database::update_automated_shutdown(c, profile_uuid, u));
            return serialize_shutdown_config_response(row);
        }
        VAM_LOG_INFO(kModule, "{}Creating new shutdown configuration", pre);
        if (config.profile_uuid != profile_uuid)
            VAM_LOG_WARN(kModule, "{}Request names profile {}; storing the schedule for {}", pre,
                         config.profile_uuid, profile_uuid);
        config.profile_uuid = profile_uuid;
        VAM_TRY(auto row, database::insert_automated_shutdown(c, config));
        return serialize_shutdown_config_response(row);
    });
}

awaitable<Result<Json>> get_automated_shutdown_config(Db db, std::string profile_uuid) {
    co_return co_await with_db(db.ptr, [&](database::Connection& c) -> Result<Json> {
        auto found = database::find_automated_shutdown(c, profile_uuid);
        if (!found.ok()) {
            VAM_LOG_ERROR(kModule, "[SHUTDOWN] Failed to get shutdown config for profile {}: {}",
                          profile_uuid, found.error());
            return err(found.take_error());
        }
        if (!*found) return Json(nullptr);
        database::AutomatedShutdown row = std::move(**found);
        if (row.schedule_type == ScheduleType::Interval) {
            const std::int64_t reference = parse_utc_datetime(row.updated_at).value_or(unix_seconds_now());
            if (auto anchored = normalize_schedule_value(row.schedule_value, reference)) {
                UpdateAutomatedShutdownRequest u;
                u.schedule_value = std::move(*anchored);
                VAM_TRY(row, database::update_automated_shutdown(c, profile_uuid, u));
            }
        }
        return serialize_shutdown_config_response(row);
    });
}

awaitable<Result<std::vector<ShutdownConfigSummary>>> get_all_automated_shutdown_configs(Db db) {
    co_return co_await list_shutdown_configs_with_next_time(db.ptr);
}

awaitable<Result<Json>> update_automated_shutdown_config(Db db, std::string profile_uuid,
                                                         UpdateAutomatedShutdownRequest update) {
    co_return co_await with_db(db.ptr, [&](database::Connection& c) -> Result<Json> {
        const std::string pre = tag(database::get_profile_name(c, profile_uuid), profile_uuid);
        VAM_LOG_INFO(kModule, "{}Updating shutdown configuration", pre);
        std::optional<ScheduleType> effective = update.schedule_type;
        if (!effective) {
            VAM_TRY(auto stored, database::find_automated_shutdown(c, profile_uuid));
            if (stored) effective = stored->schedule_type;
        }
        auto failed = [&](std::string e) -> Err {
            VAM_LOG_ERROR(kModule, "{}Failed to update shutdown config: {}", pre, e);
            return err(std::move(e));
        };
        if (effective == ScheduleType::Interval && update.schedule_value) {
            if (auto checked = check_interval_value(*update.schedule_value); !checked.ok())
                return failed(checked.take_error());
            if (auto anchored = normalize_schedule_value(*update.schedule_value, unix_seconds_now()))
                update.schedule_value = std::move(*anchored);
        }
        auto row = database::update_automated_shutdown(c, profile_uuid, update);
        if (!row.ok()) return failed(row.take_error());
        return serialize_shutdown_config_response(*row);
    });
}

awaitable<Status> delete_automated_shutdown_config(Db db, std::string profile_uuid, ipc::AppHandle app) {
    auto state = scheduler_state_handle(app);
    co_return co_await with_db(db.ptr, [&](database::Connection& c) -> Status {
        const std::string pre = tag(database::get_profile_name(c, profile_uuid), profile_uuid);
        VAM_LOG_INFO(kModule, "{}Deleting shutdown configuration", pre);
        {
            auto queue = state->shutdown_queue.lock();
            if (!queue.ok()) return err("Queue lock error: " + queue.error());
            const std::size_t removed =
                remove_scheduled_entries(**queue, state->shutdown_runs_queued, profile_uuid);
            if (removed > 0) VAM_LOG_INFO(kModule, "{}Removed {} queued shutdown(s)", pre, removed);
        }
        auto deleted = database::delete_automated_shutdown(c, profile_uuid);
        std::optional<std::string> failure;
        if (!deleted.ok())
            failure = "Failed to delete automated shutdown: " + deleted.error();
        else if (*deleted == 0)
            failure = "Automated shutdown configuration not found";
        if (failure) {
            VAM_LOG_ERROR(kModule, "{}Failed to delete shutdown config: {}", pre, *failure);
            return err(*failure);
        }
        return {};
    });
}

Status start_shutdown_scheduler(ipc::AppHandle app) {
    return launch_shutdown_scheduler(app);
}

Status stop_shutdown_scheduler(ipc::AppHandle app) {
    return stop_shutdown_scheduler_now(app);
}

Result<bool> is_shutdown_scheduler_running(ipc::AppHandle app) {
    return locked_value(scheduler_state_handle(app)->shutdown_scheduler_running,
                        "Lock error: ", [](bool running) { return running; });
}

Result<std::vector<automated_restarts_commands::ShutdownQueueEntry>> get_shutdown_queue_status(
    ipc::AppHandle app) {
    using Entry = automated_restarts_commands::ShutdownQueueEntry;
    return locked_value(scheduler_state_handle(app)->shutdown_queue, "Queue lock error: ",
                        [](const std::deque<Entry>& q) { return std::vector<Entry>(q.begin(), q.end()); });
}

Result<bool> is_profile_shutdown_in_progress(std::string profile_uuid, ipc::AppHandle app) {
    return locked_value(scheduler_state_handle(app)->shutdowns_in_progress, "Lock error: ",
                        [&](const std::set<std::string>& s) { return s.count(profile_uuid) > 0; });
}

Result<bool> is_shutdown_in_progress(ipc::AppHandle app) {
    return locked_value(scheduler_state_handle(app)->shutdowns_in_progress,
                        "Lock error: ", [](const std::set<std::string>& s) { return !s.empty(); });
}

}  // namespace vam::commands::automated_shutdowns_commands
