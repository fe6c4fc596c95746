/*
 * Works out the next run of a wipe schedule by parsing its JSON value and handing it to the reader
 * for its type. Interval and cron values go to the shared schedule and cron code, while daily and
 * one-time values are read by a small strict parser and turned into an instant through the
 * platform's local time. Every reader returns either unix seconds or an error text that says what
 * was refused. Nothing is stored between calls, and the current time comes in as an argument.
 */
#include "services/server_wipe_scheduler_service/timing.hpp"

#include <string>

#include "model/json.hpp"
#include "model/json_values.hpp"
#include "model/schedule.hpp"
#include "model/server_wipe.hpp"
#include "platform/local_time.hpp"
#include "utils/cron.hpp"
#include "utils/time.hpp"

namespace vam::wipe_timing {

namespace {

// The string member `key` of an object value; none for any other value.
std::optional<std::string> string_member(const Json& value, const char* key) {
    const Json* member = json_member(value, key);
    if (!member || !member->is_string()) return std::nullopt;
    return member->get<std::string>();
}

// Reads the fixed layouts of the wall-clock texts field by field; each refusal says what was wrong.
class WallClockText {
  public:
    explicit WallClockText(std::string_view text) : text_(text) {}

    Result<int> field(const char* name, std::size_t min_digits, std::size_t max_digits, int lo, int hi) {
        std::size_t digits = 0;
        int v = 0;
        // Stops at max_digits and leaves further digits for the next call. With "123:00" the hour
        // takes "12" and the separator then refuses the "3" at position 2. The limit, at most 4
        // here, also keeps v far from int overflow.
        while (at_ < text_.size() && digits < max_digits && text_[at_] >= '0' && text_[at_] <= '9') {
            v = v * 10 + (text_[at_++] - '0');
            ++digits;
        }
        if (digits < min_digits)
            return err(std::string("expected the ") + name + " at position " + std::to_string(at_));
        if (v < lo || v > hi)
            return err(std::string("the ") + name + " " + std::to_string(v) + " is out of range");
        return v;
    }
    Status separator(char c) {
        if (at_ >= text_.size() || text_[at_] != c)
            return err(std::string("expected '") + c + "' at position " + std::to_string(at_));
        ++at_;
        return {};
    }
    bool done() const { return at_ == text_.size(); }
    Status end() {
        if (!done()) return err("unexpected text '" + std::string(text_.substr(at_)) + "'");
        return {};
    }

  private:
    std::string_view text_;
    std::size_t at_ = 0;
};

// 2024 and 2000 are leap years, 1900 is not.
bool leap_year(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// m must be 1 to 12, as it indexes the table directly; read_local_datetime has checked the month's
// range before it calls.
unsigned month_length(int y, unsigned m) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap_year(y) ? 29 : kDays[m - 1];
}

// "HH:MM" (one or two digits each), nothing after the minutes.
Result<platform::LocalDateTime> read_time_of_day(std::string_view text) {
    WallClockText r(text);
    platform::LocalDateTime t;
    VAM_TRY(t.hour, r.field("hour", 1, 2, 0, 23));
    VAM_TRY_VOID(r.separator(':'));
    VAM_TRY(t.minute, r.field("minute", 1, 2, 0, 59));
    VAM_TRY_VOID(r.end());
    return t;
}

// "YYYY-MM-DDTHH:MM", with ":SS" when `with_seconds`.
Result<platform::LocalDateTime> read_local_datetime(std::string_view text, bool with_seconds) {
    WallClockText r(text);
    platform::LocalDateTime t;
    VAM_TRY(t.year, r.field("year", 4, 4, 0, 9999));
    VAM_TRY_VOID(r.separator('-'));
    VAM_TRY(int month, r.field("month", 2, 2, 1, 12));
    t.month = static_cast<unsigned>(month);
    VAM_TRY_VOID(r.separator('-'));
    VAM_TRY(int day, r.field("day", 2, 2, 1, 31));
    // The field check allows up to 31 for any month, so the real length is tested here: 2024-02-30
    // passes the first and fails this one, as that February has 29 days.
    if (static_cast<unsigned>(day) > month_length(t.year, t.month))
        return err("the day " + std::to_string(day) + " is out of range");
    t.day = static_cast<unsigned>(day);
    VAM_TRY_VOID(r.separator('T'));
    VAM_TRY(t.hour, r.field("hour", 2, 2, 0, 23));
    VAM_TRY_VOID(r.separator(':'));
    VAM_TRY(t.minute, r.field("minute", 2, 2, 0, 59));
    if (with_seconds) {
        VAM_TRY_VOID(r.separator(':'));
        // 59 is the highest second accepted, so a leap second written as 60 is refused.
        VAM_TRY(t.second, r.field("second", 2, 2, 0, 59));
    }
    VAM_TRY_VOID(r.end());
    return t;
}

// The instant of a local reading: none when a clock change skips it, the first when it repeats it.
std::optional<std::int64_t> instant_of(const platform::LocalDateTime& reading) {
    const auto found = platform::local_instants(reading);
    if (found.count == 0) return std::nullopt;
    return found.first;
}

Result<std::int64_t> next_interval(const Json& value, std::int64_t now) {
    const auto reading = schedule::read_interval(value, schedule::UnitRule::MinutesWhenAbsent);
    if (!reading.count) return err("Missing interval value");
    if (!reading.unit) return err("Unknown interval unit: " + reading.unit_word);
    if (*reading.count < 1) return err("Interval must be at least 1");
    // interval() is dereferenced only here, once both count and unit are known to be present. Two
    // hours from now = 1000 gives 1000 + 7200 = 8200; a sum that can't be represented comes back
    // empty.
    const auto next = reading.interval()->after(now);
    if (!next) return err("Interval is too large");
    return *next;
}

Result<std::int64_t> next_daily(const Json& value, std::int64_t now) {
    const auto text = string_member(value, "time");
    if (!text) return err("Missing time in daily schedule");
    auto time = read_time_of_day(*text);
    if (!time.ok()) return err("Invalid time format: " + time.error());
    // Checked before to_local, so that only an instant within the calendar's range is split into a
    // date.
    if (!in_calendar_range(now)) return err("Invalid current timestamp");
    auto reading = *time;
    const auto today = platform::to_local(now);
    reading.year = today.year;
    reading.month = today.month;
    reading.day = today.day;
    // Strictly later than now, so a run at exactly 04:00 gets tomorrow's 04:00 and not the same
    // instant again. If a clock change skips today's reading, there is no candidate and tomorrow
    // is tried as well.
    if (auto candidate = instant_of(reading); candidate && *candidate > now) return *candidate;
    // The date moves on by one calendar day instead of 86400 seconds, because a day with a clock
    // change is shorter or longer than that. Going through the day count also carries over month
    // and year ends, such as January 31 to February 1.
    const auto tomorrow = civil_from_day_count(days_from_civil(today.year, today.month, today.day) + 1);
    reading.year = static_cast<int>(tomorrow.year);
    reading.month = tomorrow.month;
    reading.day = tomorrow.day;
    const auto next = instant_of(reading);
    // Only today and tomorrow are tried, so a reading that is skipped tomorrow is an error, not a
    // run on the day after.
    if (!next) return err("Invalid local time");
    return *next;
}

Result<std::int64_t> next_cron(const Json& value, std::int64_t now) {
    const auto expression = string_member(value, "expression");
    if (!expression) return err("Missing cron expression");
    auto parsed = cron::parse(*expression);
    if (!parsed.schedule) return err("Invalid cron expression '" + *expression + "': " + parsed.error.text());
    if (!in_calendar_range(now)) return err("Invalid current timestamp");
    const auto next = parsed.schedule->next_after(now);
    if (!next) return err("Unable to calculate next cron execution time");
    return *next;
}

// Takes no current time: an instant already past is returned as it is, and the caller has to
// decide what that means.
Result<std::int64_t> one_time_run(const Json& value) {
    const auto text = string_member(value, "datetime");
    if (!text) return err("Missing datetime in one_time schedule");
    // Tried first because RFC 3339 text carries its own offset and needs no local conversion.
    if (auto instant = parse_rfc3339(*text); instant.ok()) return instant->unix_seconds;
    auto reading = read_local_datetime(*text, true);
    // When both layouts fail, the error comes from this second attempt. For "2025-06-01T12:00:61"
    // it names ":61" as unexpected text, not a second out of range.
    if (!reading.ok()) reading = read_local_datetime(*text, false);
    if (!reading.ok()) return err("Invalid datetime format '" + *text + "': " + reading.error());
    const auto at = instant_of(*reading);
    if (!at) return err("Invalid local datetime");
    return *at;
}

}  // namespace

Result<std::int64_t> calculate_next_wipe_run(std::string_view schedule_type, std::string_view schedule_value,
                                             std::int64_t now) {
    // Parsed before the type is looked at, so broken JSON is reported even when the type is
    // unknown too.
    auto value = json_parse_value(schedule_value);
    if (!value.ok()) return err("Invalid schedule value JSON: " + value.error());
    // Each known type returns from the switch; only a name that matches none reaches the error at
    // the end.
    if (const auto type = enum_from_name<WipeScheduleType>(schedule_type)) {
        switch (*type) {
            case WipeScheduleType::Interval:
                return next_interval(*value, now);
            case WipeScheduleType::Daily:
                return next_daily(*value, now);
            case WipeScheduleType::Cron:
                return next_cron(*value, now);
            case WipeScheduleType::OneTime:
                return one_time_run(*value);
        }
    }
    return err("Unknown schedule type: " + std::string(schedule_type));
}

}  // namespace vam::wipe_timing
