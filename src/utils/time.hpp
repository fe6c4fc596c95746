#pragma once
// Calendar arithmetic and the two date texts the system writes and reads: RFC 3339 timestamps
// and stored "YYYY-MM-DD HH:MM:SS" UTC date-times. Pure arithmetic on the proleptic Gregorian
// calendar; the local time zone is the platform layer's.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/result.hpp"

namespace vam {

// The system clock in whole seconds since 1970-01-01 UTC.
std::int64_t unix_seconds_now();

// Whether an instant lies in the calendar's years 1 to 9999, the range a date text can name.
constexpr bool in_calendar_range(std::int64_t unix_seconds) {
    return unix_seconds >= -62135596800 && unix_seconds <= 253402300799;
}

// Days since 1970-01-01 of a calendar date (month 1-12, day 1-31; not validated).
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day);
// The calendar date of a day count since 1970-01-01, and its weekday (0 Sunday to 6 Saturday).
struct CivilDate {
    std::int64_t year = 1970;
    unsigned month = 1;
    unsigned day = 1;
};
CivilDate civil_from_day_count(std::int64_t days);
int weekday_from_day_count(std::int64_t days);

// RFC 3339 text: date "T" time to the second, a fraction of 3, 6 or 9 digits only when the
// sub-second part is not zero (the fewest that hold it), then the offset as "+hh:mm" / "-hh:mm".
// UTC is written "+00:00", never "Z".
std::string format_rfc3339(std::int64_t unix_seconds, std::uint32_t nanos = 0, int offset_minutes = 0);
std::string format_rfc3339(std::chrono::system_clock::time_point t, int offset_minutes = 0);

// Seconds since 1970-01-01 00:00:00 UTC of a text in the form "%Y-%m-%d %H:%M:%S" taken as UTC;
// nothing when the text is not exactly that form or names no real date or time.
std::optional<std::int64_t> parse_utc_datetime(std::string_view text);

// An instant read from an RFC 3339 text; ordered as instants (the offset applied).
struct Rfc3339Instant {
    std::int64_t unix_seconds = 0;
    std::uint32_t nanos = 0;
    auto operator<=>(const Rfc3339Instant&) const = default;
};
// "YYYY-MM-DDTHH:MM:SS", an optional fraction of 1 to 9 digits, then "Z" or "+hh:mm" / "-hh:mm" ("t",
// "z" and a blank for the "T" accepted too). The error says what is wrong with the text.
Result<Rfc3339Instant> parse_rfc3339(std::string_view text);

}  // namespace vam
