// When a scheduled config change is next due: the one evaluation of an apply or revert schedule,
// used by the commands that store changes and by the scheduler loop.
#include <chrono>
#include <string>

#include "database/config_scheduler.hpp"
#include "model/json_values.hpp"
#include "model/schedule.hpp"
#include "platform/local_time.hpp"
#include "utils/cron.hpp"
#include "utils/time.hpp"
#include "utils/time_patterns.hpp"

namespace vam::database::config_schedule {

namespace {

Result<std::int64_t> next_interval(const Json& value, std::int64_t reference) {
    const auto reading = schedule::read_interval(value, schedule::UnitRule::MinutesWhenAbsent);
    if (!reading.count) return err("Missing interval value");
    // A count below 1 would be due at every pass.
    if (*reading.count < 1) return err("Interval must be at least 1");
    if (!reading.unit) return err("Unknown interval unit: " + reading.unit_word);
    const auto next = reading.interval()->after(reference);
    if (!next) return err("Interval value out of range");
    return *next;
}

// The one instant of a local reading; a repeated reading counts at its first instant, as the cron
// engine counts it, a skipped one has none.
std::optional<std::int64_t> first_instant(const platform::LocalDateTime& reading) {
    const auto at = platform::local_instants(reading);
    if (at.count == 0) return std::nullopt;
    return at.first;
}

Result<std::int64_t> next_daily(const Json& value, std::int64_t reference) {
    const Json* time = json_member(value, "time");
    if (!time || !time->is_string()) return err("Missing time in daily schedule");
    auto at = time_patterns::parse_hour_minute(time->get<std::string>());
    if (!at.ok()) return err("Invalid time format: " + at.error());
    if (!in_calendar_range(reference)) return err("Invalid current timestamp");
    const auto local = platform::to_local(reference);
    platform::LocalDateTime candidate{local.year, local.month, local.day, at->hour, at->minute, 0};
    if (auto today = first_instant(candidate); today && *today > reference) return *today;
    const auto tomorrow = civil_from_day_count(days_from_civil(local.year, local.month, local.day) + 1);
    candidate.year = static_cast<int>(tomorrow.year);
    candidate.month = tomorrow.month;
    candidate.day = tomorrow.day;
    if (auto next = first_instant(candidate)) return *next;
    return err("Invalid local time");
}

// A crontab line of five fields gains its seconds field; six or seven fields are the engine's own.
std::string with_seconds(const std::string& expression) {
    const auto fields = cron::split_fields(expression);
    if (fields.size() != 5) return expression;
    std::string out = "0";
    for (auto f : fields) out += " " + std::string(f);
    return out;
}

Result<std::int64_t> next_cron(const Json& value, std::int64_t reference) {
    const Json* expression = json_member(value, "expression");
    if (!expression || !expression->is_string()) return err("Missing cron expression");
    const auto parsed = cron::parse(with_seconds(expression->get<std::string>()));
    if (!parsed.schedule) return err("Invalid cron expression: " + parsed.error.text());
    if (!in_calendar_range(reference)) return err("Invalid current timestamp");
    const auto next = parsed.schedule->next_after(reference);
    if (!next) return err("Unable to calculate next cron execution time");
    return *next;
}

Result<std::int64_t> next_one_time(const Json& value) {
    const Json* datetime = json_member(value, "datetime");
    if (!datetime || !datetime->is_string()) return err("Missing datetime in one_time schedule");
    auto reading = time_patterns::parse_local_date_minute(datetime->get<std::string>());
    if (!reading.ok()) return err("Invalid datetime format: " + reading.error());
    // A date and time that names two instants is refused rather than guessed.
    const auto at = platform::local_instants(*reading);
    if (at.count != 1) return err("Invalid local datetime");
    return at.first;
}

}  // namespace

Result<std::int64_t> calculate_next_run(std::string_view kind, std::string_view schedule_value,
                                        std::int64_t reference) {
    auto value = json_parse_value(schedule_value);
    if (!value.ok()) return err("Invalid schedule value JSON: " + value.error());
    if (kind == "interval") return next_interval(*value, reference);
    if (kind == "daily") return next_daily(*value, reference);
    if (kind == "cron") return next_cron(*value, reference);
    if (kind == "one_time") return next_one_time(*value);
    return err("Unknown schedule type: " + std::string(kind));
}

std::optional<std::int64_t> next_run_time(std::string_view kind, std::string_view schedule_value,
                                          std::int64_t reference) {
    auto next = calculate_next_run(kind, schedule_value, reference);
    if (!next.ok()) return std::nullopt;
    return *next;
}

}  // namespace vam::database::config_schedule
