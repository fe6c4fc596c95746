// When the automated backups run next, from their schedule type and value.
#include <limits>
#include <string>
#include <vector>

#include "model/json_values.hpp"
#include "model/schedule.hpp"
#include "platform/local_time.hpp"
#include "services/automated_backup_service.hpp"
#include "utils/cron.hpp"
#include "utils/time.hpp"

namespace vam {

namespace {

Result<std::int64_t> next_interval(const Json& value, std::int64_t now) {
    const schedule::IntervalReading reading =
        schedule::read_interval(value, schedule::UnitRule::MinutesWhenAbsent);
    if (!reading.count) return err("Missing 'interval' in schedule_value");
    if (!reading.unit) return err("Unknown interval unit: " + reading.unit_word);
    if (*reading.count < 1) return err("Interval must be at least 1");
    const auto next = reading.interval()->after(now);
    if (!next) return err("Missing 'interval' in schedule_value");
    return *next;
}

// Reads "HH:MM" or "HH:MM:SS" (hours and minutes of one or two digits, seconds of two).
Result<platform::LocalDateTime> parse_time(std::string_view text) {
    std::size_t pos = 0;
    auto number = [&](const char* name, std::size_t min_digits, int max) -> Result<int> {
        std::size_t n = 0;
        int v = 0;
        while (pos < text.size() && n < 2 && text[pos] >= '0' && text[pos] <= '9') {
            v = v * 10 + (text[pos++] - '0');
            ++n;
        }
        if (n < min_digits)
            return err(std::string("expected the ") + name + " at position " + std::to_string(pos));
        if (v > max) return err(std::string("the ") + name + " " + std::to_string(v) + " is out of range");
        return v;
    };
    auto colon = [&](const char* after) -> Status {
        if (pos >= text.size() || text[pos] != ':')
            return err(std::string("expected ':' after the ") + after);
        ++pos;
        return {};
    };
    platform::LocalDateTime t;
    VAM_TRY(t.hour, number("hour", 1, 23));
    VAM_TRY_VOID(colon("hour"));
    VAM_TRY(t.minute, number("minute", 1, 59));
    if (pos < text.size()) {
        VAM_TRY_VOID(colon("minute"));
        VAM_TRY(t.second, number("second", 2, 59));
    }
    if (pos < text.size()) return err("unexpected text '" + std::string(text.substr(pos)) + "'");
    return t;
}

Result<std::int64_t> next_daily(const Json& value, std::int64_t now) {
    const Json* time = json_member(value, "time");
    if (!time || !time->is_string()) return err("Missing 'time' in daily schedule");
    auto at = parse_time(time->get<std::string>());
    if (!at.ok()) return err("Invalid time format: " + at.error());
    if (!in_calendar_range(now)) return err("Invalid current timestamp");
    const platform::LocalDateTime today = platform::to_local(now);
    // A time of day that a clock change skips or repeats today names no single instant: tomorrow's.
    platform::LocalDateTime candidate = *at;
    candidate.year = today.year;
    candidate.month = today.month;
    candidate.day = today.day;
    if (auto i = platform::local_instants(candidate); i.count == 1 && i.first > now) return i.first;
    const CivilDate tomorrow = civil_from_day_count(days_from_civil(today.year, today.month, today.day) + 1);
    candidate.year = static_cast<int>(tomorrow.year);
    candidate.month = tomorrow.month;
    candidate.day = tomorrow.day;
    if (auto i = platform::local_instants(candidate); i.count == 1) return i.first;
    return err("Invalid local time");
}

bool has_letter(std::string_view s) {
    for (char c : s)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    return false;
}

// The refusal worded as the pages show it.
std::string parser_message(const cron::CronError& e) {
    using Kind = cron::CronError::Kind;
    if (!e.field) return "Invalid cron expression.";
    const std::string name(cron::field_name(*e.field));
    switch (e.kind) {
        case Kind::AboveMaximum:
            return name + " must be less than " + std::to_string(cron::field_max(*e.field)) + ". ('" +
                   e.value + "' specified.)";
        case Kind::BelowMinimum:
            return name + " must be greater than or equal to " + std::to_string(cron::field_min(*e.field)) +
                   ". ('" + e.value + "' specified.)";
        case Kind::NamesNotAllowed:
            return "The '" + name + "' field does not support using names. '" + e.value + "' specified.";
        case Kind::UnknownName:
            if (*e.field == cron::Field::Months) return "'" + e.value + "' is not a valid month name.";
            if (*e.field == cron::Field::DaysOfWeek)
                return "'" + e.value + "' is not a valid day of the week.";
            return "The '" + name + "' field does not support using names. '" + e.value + "' specified.";
        case Kind::InvertedRange:
            return (has_letter(e.value) ? "Invalid named range for " : "Invalid range for ") + name + ": " +
                   e.value;
        case Kind::ZeroStep:
            return "range step cannot be zero";
        case Kind::Syntax:
            break;
    }
    return "Invalid cron expression.";
}

}  // namespace

Result<std::int64_t> next_cron_time(std::string_view expression, std::int64_t now) {
    // A crontab line gains its seconds; the engine reads every field as written.
    const auto fields = cron::split_fields(expression);
    std::string normalized(expression);
    if (fields.size() == 5) {
        normalized = "0";
        for (auto f : fields) normalized += " " + std::string(f);
    }
    auto parsed = cron::parse(normalized);
    if (!parsed.schedule)
        return err("Invalid cron expression '" + std::string(expression) +
                   "': Invalid expression: " + parser_message(parsed.error));
    if (!in_calendar_range(now)) return err("Invalid current timestamp");
    auto next = parsed.schedule->next_after(now);
    if (!next) return err("Unable to calculate next cron execution time");
    return *next;
}

Result<std::int64_t> next_backup_time_of(std::string_view schedule_type, std::string_view schedule_value,
                                         std::uint64_t fallback_minutes, std::int64_t now) {
    auto value = json_parse_value(schedule_value);
    if (!value.ok()) return err("Invalid schedule value JSON: " + value.error());
    if (const auto type = enum_from_name<BackupScheduleType>(schedule_type)) {
        switch (*type) {
            case BackupScheduleType::Interval:
                return next_interval(*value, now);
            case BackupScheduleType::Daily:
                return next_daily(*value, now);
            case BackupScheduleType::Cron: {
                const Json* expression = json_member(*value, "expression");
                if (!expression || !expression->is_string()) return err("Missing cron expression");
                return next_cron_time(expression->get<std::string>(), now);
            }
        }
    }
    // An unknown type runs on the stored minutes; none stored (or too many to count) is hourly.
    std::optional<std::int64_t> next;
    if (fallback_minutes > 0 &&
        fallback_minutes <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        next =
            schedule::Interval{static_cast<std::int64_t>(fallback_minutes), schedule::IntervalUnit::Minutes}
                .after(now);
    if (!next) next = schedule::Interval{1, schedule::IntervalUnit::Hours}.after(now);
    if (!next) return err("Invalid current timestamp");
    return *next;
}

}  // namespace vam
