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

namespace vam::database {

namespace {

// The rows' writers carry every failure as a column-type error of column 0 naming the message.
Err failure(NextRunCaller caller, const std::string& message) {
    if (caller == NextRunCaller::Storage)
        return err("Invalid column type Text at index: 0, name: " + message);
    return err(message);
}

// Reads the fixed-width text patterns "%H:%M" and "%Y-%m-%dT%H:%M"; failures say what was wrong.
class PatternReader {
  public:
    explicit PatternReader(std::string_view text) : text_(text) {}

    Result<int> number(const char* name, std::size_t max_digits, int lo, int hi) {
        std::size_t n = 0;
        int v = 0;
        while (pos_ < text_.size() && n < max_digits && text_[pos_] >= '0' && text_[pos_] <= '9') {
            v = v * 10 + (text_[pos_++] - '0');
            ++n;
        }
        if (n == 0) return err(std::string("expected the ") + name);
        if (v < lo || v > hi)
            return err(std::string("the ") + name + " " + std::to_string(v) + " is out of range");
        return v;
    }
    Status literal(char c, const char* after) {
        if (pos_ >= text_.size() || text_[pos_] != c)
            return err(std::string("expected '") + c + "' after the " + after);
        ++pos_;
        return {};
    }
    Status end() {
        if (pos_ < text_.size())
            return err("unexpected text after the minute: '" + std::string(text_.substr(pos_)) + "'");
        return {};
    }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

struct TimeOfDay {
    int hour = 0;
    int minute = 0;
};

Result<TimeOfDay> read_time_of_day(PatternReader& r) {
    TimeOfDay t;
    VAM_TRY(t.hour, r.number("hour", 2, 0, 23));
    VAM_TRY_VOID(r.literal(':', "hour"));
    VAM_TRY(t.minute, r.number("minute", 2, 0, 59));
    VAM_TRY_VOID(r.end());
    return t;
}

Result<TimeOfDay> parse_time_of_day(std::string_view text) {
    PatternReader r(text);
    return read_time_of_day(r);
}

unsigned days_in_month(int y, unsigned m) {
    static constexpr unsigned kLen[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : kLen[m - 1];
}

Result<platform::LocalDateTime> parse_local_datetime(std::string_view text) {
    PatternReader r(text);
    platform::LocalDateTime t;
    VAM_TRY(t.year, r.number("year", 4, 0, 9999));
    VAM_TRY_VOID(r.literal('-', "year"));
    VAM_TRY(const int month, r.number("month", 2, 1, 12));
    VAM_TRY_VOID(r.literal('-', "month"));
    VAM_TRY(const int day, r.number("day", 2, 1, 31));
    VAM_TRY_VOID(r.literal('T', "day"));
    VAM_TRY(const TimeOfDay tod, read_time_of_day(r));
    t.month = static_cast<unsigned>(month);
    t.day = static_cast<unsigned>(day);
    if (t.day > days_in_month(t.year, t.month))
        return err("the day " + std::to_string(day) + " is out of range for the month");
    t.hour = tod.hour;
    t.minute = tod.minute;
    return t;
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
    auto tod = parse_time_of_day(time->get<std::string>());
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
    auto reading = parse_local_datetime(datetime->get<std::string>());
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
    if (schedule_type == "interval") return next_interval(*value, now, caller);
    if (schedule_type == "daily") return next_daily(*value, now, caller);
    if (schedule_type == "cron") return next_cron(*value, now, caller);
    if (schedule_type == "one_time") return next_one_time(*value, caller);
    if (caller == NextRunCaller::Scheduler)
        return err("Unknown schedule type: " + std::string(schedule_type));
    // Run by their own handlers, never by the loop.
    if (schedule_type == "startup" || schedule_type == "shutdown") return std::int64_t{0};
    return now;
}

Result<std::int64_t> calculate_next_run(std::string_view schedule_type, std::string_view schedule_value,
                                        std::int64_t now) {
    return next_run_of_schedule(schedule_type, schedule_value, now, NextRunCaller::Storage);
}

}  // namespace vam::database
