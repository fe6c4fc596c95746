/*
 * Converts between day counts, calendar dates and date texts by integer arithmetic alone.
 * Formatting shifts the instant by the offset, splits it into a day and a second of the day, and
 * turns the day into a date. Parsing goes the other way: the fields are read from left to right,
 * checked against the calendar and joined through days_from_civil. The parsers keep their position
 * in a local index that their small lambdas advance, so the order of the calls is the grammar.
 */
#include "utils/time.hpp"

#include <cstdio>

namespace vam {

std::int64_t unix_seconds_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

namespace {

struct Civil {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// Inverse of days_from_civil (H. Hinnant's algorithm).
Civil civil_from_days(std::int64_t z) {
    // Moves day 0 to 0000-03-01. With years that begin in March the leap day comes last, so month
    // lengths need no leap case. Day 0 of 1970 becomes 719468: era 4, doe 135080, yoe 369, doy
    // 306, which gives 1 January 1970.
    z += 719468;
    // An era is 400 years or 146097 days. The adjustment makes the division round down for
    // negative z, so doe stays in 0 to 146096.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // January and February close the March-based year, so they belong to the next calendar year.
    return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

bool is_leap(std::int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// m must be 1 to 12, as it indexes the table; callers check the month first.
unsigned days_in_month(std::int64_t y, unsigned m) {
    static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

// Rounds towards minus infinity where plain division rounds towards zero: floor_div(-1, 86400) is
// -1, not 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

}  // namespace

std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    // January and February count as months 10 and 11 of the year before. For 2024-03-01 the era is
    // 5, yoe 24, doy 0 and doe 8766, so the result is 730485 + 8766 - 719468 = 19783.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

CivilDate civil_from_day_count(std::int64_t days) {
    const Civil c = civil_from_days(days);
    return {c.year, c.month, c.day};
}

// The remainder lies in -6 to 6, and adding 11 keeps it positive before the second modulo: day 0
// gives 4 (Thursday), day -1 gives 3.
int weekday_from_day_count(std::int64_t days) {
    // 1970-01-01 was a Thursday.
    return static_cast<int>(((days % 7) + 11) % 7);
}

std::string format_rfc3339(std::int64_t unix_seconds, std::uint32_t nanos, int offset_minutes) {
    const std::int64_t local = unix_seconds + static_cast<std::int64_t>(offset_minutes) * 60;
    // Floored so that secs stays in 0 to 86399 before 1970 too: local -1 is day -1, second 86399,
    // or 1969-12-31T23:59:59.
    const std::int64_t days = floor_div(local, 86400);
    const std::int64_t secs = local - days * 86400;
    const Civil c = civil_from_days(days);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02d:%02d:%02d", static_cast<long long>(c.year), c.month,
                  c.day, static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60),
                  static_cast<int>(secs % 60));
    std::string out = buf;
    if (nanos != 0) {
        if (nanos % 1000000 == 0)
            std::snprintf(buf, sizeof buf, ".%03u", nanos / 1000000);
        else if (nanos % 1000 == 0)
            std::snprintf(buf, sizeof buf, ".%06u", nanos / 1000);
        else
            std::snprintf(buf, sizeof buf, ".%09u", nanos);
        out += buf;
    }
    // The sign is written separately, since dividing a negative offset would put a minus on both
    // parts: -90 becomes "-01:30".
    const int off = offset_minutes < 0 ? -offset_minutes : offset_minutes;
    std::snprintf(buf, sizeof buf, "%c%02d:%02d", offset_minutes < 0 ? '-' : '+', off / 60, off % 60);
    out += buf;
    return out;
}

std::string format_rfc3339(std::chrono::system_clock::time_point t, int offset_minutes) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    // Floored so that the nanoseconds are never negative: -1 ns is second -1 with 999999999 ns.
    const std::int64_t secs = floor_div(ns, 1000000000);
    return format_rfc3339(secs, static_cast<std::uint32_t>(ns - secs * 1000000000), offset_minutes);
}

std::optional<std::int64_t> parse_utc_datetime(std::string_view text) {
    std::size_t i = 0;
    // A run of 1..max digits.
    auto number = [&](std::size_t max_digits, std::int64_t& out) {
        std::size_t start = i;
        out = 0;
        while (i < text.size() && i - start < max_digits && text[i] >= '0' && text[i] <= '9')
            out = out * 10 + (text[i++] - '0');
        return i > start;
    };
    auto literal = [&](char c) {
        if (i < text.size() && text[i] == c) {
            ++i;
            return true;
        }
        return false;
    };
    std::int64_t y, mo, d, h, mi, s;
    if (!number(4, y) || !literal('-') || !number(2, mo) || !literal('-') || !number(2, d) || !literal(' ') ||
        !number(2, h) || !literal(':') || !number(2, mi) || !literal(':') || !number(2, s) ||
        i != text.size())
        return std::nullopt;
    // The month test must come before days_in_month, which indexes a table with it. Second 60 is
    // refused here, unlike in parse_rfc3339.
    if (mo < 1 || mo > 12 || d < 1 || d > days_in_month(y, static_cast<unsigned>(mo)) || h > 23 || mi > 59 ||
        s > 59)
        return std::nullopt;
    return days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 + h * 3600 +
           mi * 60 + s;
}

Result<Rfc3339Instant> parse_rfc3339(std::string_view text) {
    std::size_t i = 0;
    // Exactly `digits` decimal digits.
    auto number = [&](std::size_t digits, std::int64_t& out) {
        out = 0;
        for (std::size_t n = 0; n < digits; ++n, ++i) {
            if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
            out = out * 10 + (text[i] - '0');
        }
        return true;
    };
    auto literal = [&](std::string_view any_of) {
        if (i < text.size() && any_of.find(text[i]) != std::string_view::npos) {
            ++i;
            return true;
        }
        return false;
    };
    // Both lambdas leave i at the character they refuse, so it doubles as the error position:
    // "2024-1-05" fails at position 6, where the month's second digit should be.
    const auto invalid = [&] {
        return err(i >= text.size() ? std::string("premature end of input")
                                    : "invalid character at position " + std::to_string(i));
    };
    std::int64_t y, mo, d, h, mi, s;
    if (!number(4, y) || !literal("-") || !number(2, mo) || !literal("-") || !number(2, d) ||
        !literal("Tt ") || !number(2, h) || !literal(":") || !number(2, mi) || !literal(":") || !number(2, s))
        return invalid();
    std::uint32_t nanos = 0;
    if (literal(".")) {
        const std::size_t start = i;
        // The first digit counts 100000000 ns and each further one a tenth of that: ".25" gives
        // 200000000 + 50000000. A tenth digit is an error, not rounded away.
        std::uint32_t scale = 100000000;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            nanos += static_cast<std::uint32_t>(text[i] - '0') * scale;
            scale /= 10;
            if (++i - start > 9) return invalid();
        }
        if (i == start) return invalid();
    }
    std::int64_t offset = 0;
    if (!literal("Zz")) {
        const bool negative = i < text.size() && text[i] == '-';
        std::int64_t oh, om;
        if (!literal("+-") || !number(2, oh) || !literal(":") || !number(2, om)) return invalid();
        if (oh > 23 || om > 59) return err(std::string("offset out of range"));
        offset = (oh * 60 + om) * 60 * (negative ? -1 : 1);
    }
    if (i != text.size()) return err(std::string("trailing input"));
    // Second 60 is let through for leap seconds; the sum below makes it the first second of the
    // next minute.
    if (mo < 1 || mo > 12 || d < 1 || d > days_in_month(y, static_cast<unsigned>(mo)) || h > 23 || mi > 59 ||
        s > 60)
        return err(std::string("input is out of range"));
    const std::int64_t local =
        days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 + h * 3600 + mi * 60 +
        s;
    // The text holds local time, so the offset is taken off: 12:00 at +02:00 is 10:00 UTC.
    return Rfc3339Instant{local - offset, nanos};
}

}  // namespace vam
