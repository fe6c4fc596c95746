// The automated backup commands: the stored switch and schedule, the service brought in line with
// them, its timing for the pages' countdown, and its start and stop by hand.
#include "commands/backup_commands.hpp"
#include "commands/backup_commands/support.hpp"
#include "database/backup_settings.hpp"
#include "logging/log.hpp"
#include "model/json_values.hpp"
#include "model/schedule.hpp"

namespace vam::commands::backup_commands {

namespace {

using detail::flag_text;
using detail::on_db;

// Wait between stop and start when a new schedule is applied to a running service.
constexpr std::chrono::milliseconds kAutomatedBackupsRestartPause{100};
// Shortest interval schedule accepted, in minutes; the user-facing message in
// set_automated_backup_settings repeats the number as text.
constexpr std::uint64_t kMinimumIntervalMinutes = 5;

// The minutes an interval schedule stands for, as stored beside it.
Result<std::uint64_t> interval_minutes_of(const Json& value) {
    // Any whole number of zero or more is read before the unit is judged, however large.
    const Json* raw = json_member(value, "interval");
    // The unsigned test comes first because reading a very large unsigned number as int64 could
    // make it look negative. So 90 passes and 0 passes, while -3, 2.5 and the text "90" are
    // refused here.
    if (!raw || !raw->is_number_integer() || (!raw->is_number_unsigned() && raw->get<std::int64_t>() < 0))
        return err("Missing 'interval' in schedule_value");
    const schedule::IntervalReading reading =
        schedule::read_interval(value, schedule::UnitRule::MinutesWhenAbsent);
    // The unit is judged before the count, so a value with both wrong is reported for its unit,
    // with the offending word in the message.
    if (!reading.unit) return err("Invalid interval unit: " + reading.unit_word);
    if (!reading.count) return err("Missing 'interval' in schedule_value");
    // Minutes whose seconds do not fit in 64 bits name no time the service could reach.
    const auto minutes = reading.interval()->minutes();
    if (!minutes) return err("Missing 'interval' in schedule_value");
    return static_cast<std::uint64_t>(*minutes);
}

// What read_stored hands to the two getters. The initial values are only placeholders, since a
// successful read overwrites all four fields.
struct StoredAutomatedSettings {
    bool enabled = false;
    std::uint64_t interval_minutes = 60;
    std::string schedule_type;
    std::string schedule_value;
};

// Reads the stored half of the settings and timing replies; the callers add the live state of the
// service. The command parameter passes the caller's own name on to on_db.
[[nodiscard]] awaitable<Result<StoredAutomatedSettings>> read_stored(Db db, const char* command) {
    co_return co_await on_db(db, command, [](database::Connection& c) -> Result<StoredAutomatedSettings> {
        StoredAutomatedSettings s;
        auto first = database::read_backup_settings(c);
        if (!first) {
            VAM_LOG_ERROR(kLogTarget, "[BACKUP] Failed to get automated backups enabled status: {}",
                          first.error());
            return err(first.take_error());
        }
        s.enabled = first->automated_backups_enabled;
        auto second = database::read_backup_settings(c);
        if (!second) {
            VAM_LOG_ERROR(kLogTarget, "[BACKUP] Failed to get automated backups interval: {}",
                          second.error());
            return err(second.take_error());
        }
        s.interval_minutes = second->automated_backups_interval_minutes;
        // A missing schedule does not fail the read: the type falls back to "interval" and the
        // value to an empty JSON object, so the pages still get an answer. The switch and the
        // minutes above have no such fallback, and an error there ends the read.
        s.schedule_type = database::read_automated_backups_schedule_type(c).value_or("interval");
        s.schedule_value = database::read_automated_backups_schedule_value(c).value_or("{}");
        return s;
    });
}

}  // namespace

// Works in three stages: check the input, store it, then bring the service in line. Nothing is
// written until the type, the JSON and any interval have passed, and the service is not touched
// until the write has succeeded. An error from the last stage therefore leaves the new settings
// stored.
[[nodiscard]] awaitable<Status> set_automated_backup_settings(bool enabled, std::string schedule_type,
                                                              std::string schedule_value, Db db,
                                                              AutomatedBackups service) {
    VAM_LOG_INFO(kLogTarget,
                 "[BACKUP] Command: set_automated_backup_settings (enabled: {}, schedule_type: {}, "
                 "schedule_value: {})",
                 flag_text(enabled), schedule_type, schedule_value);
    const auto type = enum_from_name<BackupScheduleType>(schedule_type);
    if (!type) {
        VAM_LOG_ERROR(kLogTarget, "[BACKUP] Invalid schedule type: {}", schedule_type);
        co_return err("Invalid schedule type: " + schedule_type + ". Must be 'interval', 'daily', or 'cron'");
    }
    // The parsed value is used only for checking and for deriving the minutes; the text as
    // received is what gets stored and handed to the service.
    auto value = json_parse_value(schedule_value);
    if (!value) {
        VAM_LOG_ERROR(kLogTarget, "[BACKUP] Invalid schedule_value JSON: {}", value.error());
        co_return err("Invalid schedule_value JSON: " + value.error());
    }
    // The minutes column is filled for each type. A daily schedule stores 24 * 60 = 1440, an
    // interval schedule replaces the starting 60 with its own figure, and the remaining type keeps
    // 60.
    std::uint64_t minutes = type == BackupScheduleType::Daily ? 1440 : 60;
    if (type == BackupScheduleType::Interval) {
        auto derived = interval_minutes_of(*value);
        if (!derived) co_return err(derived.take_error());
        minutes = *derived;
        // Only interval schedules meet this limit: 4 minutes is refused, 5 is accepted. An
        // interval of two hours arrives here as 120.
        if (minutes < kMinimumIntervalMinutes) {
            VAM_LOG_ERROR(kLogTarget, "[BACKUP] Interval too short: {} minutes (minimum 5)", minutes);
            co_return err("Interval must be at least 5 minutes");
        }
    }
    // Capturing by reference works because the coroutine stays suspended at this co_await, which
    // keeps its parameters and minutes alive until the result is back.
    auto saved = co_await on_db(db, "set_automated_backup_settings", [&](database::Connection& c) -> Status {
        if (auto s = database::write_automated_backups_enabled(c, enabled); !s) {
            VAM_LOG_ERROR(kLogTarget, "[BACKUP] Failed to set automated backups enabled status: {}",
                          s.error());
            return s;
        }
        if (auto s = database::write_automated_backups_interval(c, minutes); !s) {
            VAM_LOG_ERROR(kLogTarget, "[BACKUP] Failed to set automated backups interval: {}", s.error());
            return s;
        }
        // Type and value go in one call, as each is meaningless without the other: the value's
        // JSON can only be read by knowing the type.
        if (auto s = database::write_automated_backups_schedule(c, schedule_type, schedule_value); !s) {
            VAM_LOG_ERROR(kLogTarget, "[BACKUP] Failed to set automated backups schedule: {}", s.error());
            return err("Failed to set schedule: " + s.error());
        }
        return {};
    });
    if (!saved) co_return saved;
    VAM_LOG_INFO(kLogTarget, "[BACKUP] Automated backup settings saved to database");
    if (enabled) {
        // Stopping comes before the schedule update, so the new schedule is given to a stopped
        // service and takes effect with the start below.
        if (service->is_running()) {
            VAM_LOG_INFO(kLogTarget,
                         "[BACKUP] Stopping automated backup service to restart with new settings");
            service->stop();
            co_await sleep_for(kAutomatedBackupsRestartPause);
        }
        VAM_LOG_INFO(kLogTarget, "[BACKUP] Starting automated backup service");
        auto svc = service.ptr;
        // The schedule must be set before start(), or the service would start with the one it held
        // before. If the update fails, the command ends here and start() is not called. The
        // strings are captured by value, so the work does not depend on this frame.
        VAM_CO_TRY_VOID(co_await blocking([svc, schedule_type, schedule_value] {
            return svc->update_schedule(schedule_type, schedule_value);
        }));
        VAM_CO_TRY_VOID(co_await blocking([svc] { return svc->start(); }));
    } else if (service->is_running()) {
        // Reached only with the switch off and the service running; with both off there is nothing
        // to do and the command still succeeds.
        VAM_LOG_INFO(kLogTarget, "[BACKUP] Stopping automated backup service");
        service->stop();
    }
    VAM_LOG_INFO(kLogTarget, "[BACKUP] Automated backup settings updated successfully");
    co_return Status{};
}

[[nodiscard]] awaitable<Result<AutomatedBackupSettings>> get_automated_backup_settings(
    Db db, AutomatedBackups service) {
    VAM_LOG_DEBUG(kLogTarget, "[BACKUP] Command: get_automated_backup_settings");
    auto stored = co_await read_stored(db, "get_automated_backup_settings");
    if (!stored) co_return err(stored.take_error());
    // The fields are filled by position, so their order must match the record's. The running state
    // is asked for after the database read, and it may differ from the stored switch, for example
    // after a stop by hand.
    co_return AutomatedBackupSettings{stored->enabled, stored->schedule_type, stored->schedule_value,
                                      stored->interval_minutes, service->is_running()};
}

[[nodiscard]] awaitable<Result<BackupTimingStatus>> get_automated_backup_timing_status(
    Db db, AutomatedBackups service) {
    VAM_LOG_DEBUG(kLogTarget, "[BACKUP] Command: get_automated_backup_timing_status");
    auto stored = co_await read_stored(db, "get_automated_backup_timing_status");
    if (!stored) co_return err(stored.take_error());
    // The two empty values at the end are the next run and the seconds until it. They stay empty
    // unless the service is running, the switch is on and the service knows its next time.
    BackupTimingStatus status{
        service->is_running(),    stored->enabled, stored->schedule_type, stored->schedule_value,
        stored->interval_minutes, std::nullopt,    std::nullopt};
    if (status.is_running && status.enabled) {
        if (auto next = service->next_backup_time()) {
            // The present time comes from the service's own clock, not directly from the system's,
            // so a service given another clock gets a countdown that agrees with it.
            const std::int64_t now =
                std::chrono::duration_cast<std::chrono::seconds>(service->clock().time_since_epoch()).count();
            // The reply's timestamp is unsigned, so a negative time becomes 0 instead of wrapping
            // to a huge number.
            status.next_backup_timestamp = *next < 0 ? 0 : static_cast<std::uint64_t>(*next);
            // Compared before subtracting, because a negative difference would wrap in the
            // unsigned field. With now at 940, a next run at 1000 gives 60, and one at 900 gives
            // 0.
            status.seconds_until_next = *next > now ? static_cast<std::uint64_t>(*next - now) : 0;
        }
    }
    co_return status;
}

// Starts the service with the schedule it already holds. Neither the stored schedule nor the
// stored switch is read or changed here.
[[nodiscard]] awaitable<Status> start_automated_backup_service(AutomatedBackups service) {
    VAM_LOG_INFO(kLogTarget, "[BACKUP] Command: start_automated_backup_service");
    auto svc = service.ptr;
    co_return co_await blocking([svc] { return svc->start(); });
}

// Stops the service without changing the stored switch, so the settings can still say enabled
// afterwards. Calling it on a stopped service is an error, not a silent success.
Result<void> stop_automated_backup_service(AutomatedBackups service) {
    VAM_LOG_INFO(kLogTarget, "[BACKUP] Command: stop_automated_backup_service");
    if (!service->is_running()) {
        VAM_LOG_WARN(kLogTarget, "[BACKUP] Cannot stop automated backup service - not running");
        return err("Automated backup service is not running");
    }
    VAM_LOG_INFO(kLogTarget, "[BACKUP] Stopping automated backup service");
    service->stop();
    return {};
}

}  // namespace vam::commands::backup_commands
