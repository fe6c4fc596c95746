// When a scheduled RCON command runs next: one computation for the rows' writers and for the
// scheduler loop, which differ only in how they word a failure and whether they trace cron work.
#include <chrono>

#include "database/rcon_manager.hpp"
#include "model/json.hpp"
#include "model/json_values.hpp"
#include "model/schedule.hpp"
#include "platform/local_time.hpp"
#include "utils/cron.hpp"
#include "utils/time.hpp"
#include "utils/time_patterns.hpp"

namespace vam::database {

namespace {

// The rows' writers carry every failure as a column-type error of column 0 naming the message.
Err failure(NextRunCaller caller, const std::string& message) {
    if (caller == NextRunCaller::Storage)
        return err("Invalid column type Text at index: 0, name: " + message);
    return err(message);
}

Result<std::int64_t> next_interval(const Json& value, std::int64_t now, NextRunCaller caller) {
    const schedule::IntervalReading reading =
        schedule::read_interval(value, schedule::UnitRule::MinutesWhenAbsent);
    if (!reading.count) return failure(caller, "Missing interval value");
    if (*reading.count < 1) return failure(caller, "Interval must be at least 1");
    if (!reading.unit) return failure(caller, "Unknown interval unit: " + reading.unit_word);
    const auto next = reading.interval()->after(now);
    if (!next) return failure(caller, "Interval is too large");
    return *next;
}

Result<std::int64_t> next_daily(const Json& value, std::int64_t now, NextRunCaller caller) {
    const Json* time = json_member(value, "time");
    if (!time || !time->is_string()) return failure(caller, "Missing time in daily schedule");
    auto tod = time_patterns::parse_hour_minute(time->get<std::string>());
    if (!tod.ok())
        return failure(caller, caller == NextRunCaller::Storage ? "Invalid time format"
                                                                : "Invalid time format: " + tod.error());
    if (!in_calendar_range(now)) return failure(caller, "Invalid current timestamp");
    // The engine's reading of local time: a skipped time passes its day over, a repeated one runs
    // at its first instant.
    auto schedule =
        cron::parse_schedule("0 " + std::to_string(tod->minute) + " " + std::to_string(tod->hour) + " * * *");
    auto next = schedule.ok() ? schedule->next_after(now) : std::nullopt;
    if (!next) return failure(caller, "Invalid local time");
    return *next;
}

Result<std::int64_t> next_one_time(const Json& value, NextRunCaller caller) {
    const Json* datetime = json_member(value, "datetime");
    if (!datetime || !datetime->is_string()) return failure(caller, "Missing datetime in one_time schedule");
    auto reading = time_patterns::parse_local_date_minute(datetime->get<std::string>());
    if (!reading.ok())
        return failure(caller, caller == NextRunCaller::Storage
                                   ? "Invalid datetime format"
                                   : "Invalid datetime format: " + reading.error());
    const platform::LocalInstants at = platform::local_instants(*reading);
    if (at.count != 1) return failure(caller, "Invalid local datetime");
    return at.first;
}

Result<std::int64_t> next_cron(const Json& value, std::int64_t now, NextRunCaller caller) {
    const Json* expr = json_member(value, "expression");
    if (!expr || !expr->is_string()) return failure(caller, "Missing cron expression");
    const std::string e = expr->get<std::string>();
    // The engine reads every field as written (days of week 0-7, 0 and 7 Sunday); a crontab line
    // only gains its seconds.
    const auto fields = cron::split_fields(e);
    std::string normalized = e;
    if (fields.size() == 5) {
        normalized = "0";
        for (auto f : fields) normalized += " " + std::string(f);
    }
    auto schedule = cron::parse_schedule(normalized);
    if (!schedule.ok())
        return failure(caller, "Invalid cron expression '" + e + "': " + schedule.error() +
                                   ". Try format 'sec min hour day month weekday' or '0 " + e +
                                   "' for standard crontab format.");
    if (!in_calendar_range(now)) return failure(caller, "Invalid current timestamp");
    auto next = schedule->next_after(now);
    if (!next) return failure(caller, "Unable to calculate next cron execution time");
    return *next;
}

}  // namespace

Result<std::int64_t> next_run_of_schedule(std::string_view schedule_type, std::string_view schedule_value,
                                          std::int64_t now, NextRunCaller caller) {
    auto value = json_parse_value(schedule_value);
    if (!value.ok())
        return failure(
            caller, (caller == NextRunCaller::Storage ? "Invalid JSON: " : "Invalid schedule value JSON: ") +
                        value.error());
    if (const auto type = enum_from_name<CommandScheduleType>(schedule_type)) {
        switch (*type) {
            case CommandScheduleType::Interval:
                return next_interval(*value, now, caller);
            case CommandScheduleType::Daily:
                return next_daily(*value, now, caller);
            case CommandScheduleType::Cron:
                return next_cron(*value, now, caller);
            case CommandScheduleType::OneTime:
                return next_one_time(*value, caller);
            case CommandScheduleType::Startup:
            case CommandScheduleType::Shutdown:
                // Run by their own handlers, never by the loop.
                if (caller == NextRunCaller::Storage) return std::int64_t{0};
                break;
        }
    }
    if (caller == NextRunCaller::Scheduler)
        return err("Unknown schedule type: " + std::string(schedule_type));
    return now;
}

Result<std::int64_t> calculate_next_run(std::string_view schedule_type, std::string_view schedule_value,
                                        std::int64_t now) {
    return next_run_of_schedule(schedule_type, schedule_value, now, NextRunCaller::Storage);
}

}  // namespace vam::database
