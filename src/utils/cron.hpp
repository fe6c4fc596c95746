#pragma once
// The one cron engine every scheduler uses.
//
// Expressions have 5 fields (minute hour day-of-month month day-of-week, the crontab form; the
// seconds are 0), 6 fields (seconds first) or 7 (a year last), or one of the shortcuts "@yearly",
// "@monthly", "@weekly", "@daily" and "@hourly". A field is "*" or "?" (every value), a value, a
// range "a-b", a step "*/n", "a/n" or "a-b/n", or a comma-separated list of these. Months and days
// of the week also take English names, three-letter or full, in any letter case. Days of the week
// run 0 to 7, where 0 and 7 are both Sunday.
//
// As in crontab, when both the day of month and the day of week are restricted (neither begins
// with "*" nor is "?"), a day matches when either of them does; otherwise both must.
//
// Times are local wall-clock readings: a reading that a daylight-saving change skips never
// matches, and one that it repeats matches once, at its first instant.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/local_time.hpp"
#include "runtime/result.hpp"

namespace vam::cron {

enum class Field { Seconds, Minutes, Hours, DaysOfMonth, Months, DaysOfWeek, Years };

// The name a field goes by in messages: "Seconds", "Minutes", "Hours", "Days of Month", "Months",
// "Days of Week", "Years".
std::string_view field_name(Field f);
// The smallest and largest value a field takes (days of week 0-7, years 1970-2100).
int field_min(Field f);
int field_max(Field f);

// Why an expression was refused, with the field and the text that was wrong, so that each
// scheduler can word its own message.
struct CronError {
    enum class Kind {
        Syntax,           // not an expression: wrong number of fields, empty field or unknown token
        AboveMaximum,     // a value above field_max
        BelowMinimum,     // a value below field_min
        NamesNotAllowed,  // a name in a field without names
        UnknownName,      // a word that names no month or day
        InvertedRange,    // a range whose start lies after its end
        ZeroStep,         // a step of 0
    };
    Kind kind = Kind::Syntax;
    std::optional<Field> field;  // none for an expression of the wrong shape
    std::string value;           // the offending text ("60", "foo", "5-2", the whole expression)
    // One line naming the field and the value, e.g. "Minutes: value '60' is above 59".
    std::string text() const;
};

class Schedule {
  public:
    // The first local reading at or after `from` that the expression matches, none when no year up
    // to the year field's last (or 400 years on) has one. Clock changes are not looked at here.
    std::optional<platform::LocalDateTime> next_reading(platform::LocalDateTime from) const;
    // The first instant strictly after `after` (Unix seconds) whose local reading matches.
    std::optional<std::int64_t> next_after(std::int64_t after) const;

  private:
    friend struct Parser;
    std::uint64_t seconds_ = 0;
    std::uint64_t minutes_ = 0;
    std::uint32_t hours_ = 0;
    std::uint32_t days_of_month_ = 0;  // bits 1-31
    std::uint16_t months_ = 0;         // bits 1-12
    std::uint8_t days_of_week_ = 0;    // bits 0-6, Sunday 0
    bool dom_restricted_ = false;
    bool dow_restricted_ = false;
    bool any_year_ = true;
    std::uint64_t years_[3] = {0, 0, 0};  // bit y - 1970, up to 2100

    bool year_ok(int y) const;
    bool day_ok(int y, unsigned m, unsigned d) const;
};

struct ParseResult {
    std::optional<Schedule> schedule;
    CronError error;  // meaningful when there is no schedule
};
// The fields of an expression, split at runs of white space.
std::vector<std::string_view> split_fields(std::string_view expression);

// Reads an expression (surrounding white space ignored; fields split at runs of white space).
ParseResult parse(std::string_view expression);
// The same with the refusal as its text.
Result<Schedule> parse_schedule(std::string_view expression);

// The first instant strictly after `after` that the expression matches, or none when it never
// does again or does not parse.
std::optional<std::int64_t> next_after(std::string_view expression, std::int64_t after);

}  // namespace vam::cron
