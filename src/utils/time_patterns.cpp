/*
 * Parses the schedule texts with a small cursor over the input. PatternReader hands out one number
 * or separator at a time, and each step names the field so that an error can say where the text
 * went wrong. Both public parsers end in read_hour_minute, which also demands the end of the text,
 * so the time of day has to come last.
 */
#include "utils/time_patterns.hpp"

#include <string>

namespace vam::time_patterns {

namespace {

class PatternReader {
  public:
    explicit PatternReader(std::string_view text) : text_(text) {}

    // Takes up to max_digits digits, so "7:5" reads as 07:05. A longer run is cut, not refused
    // here: of "123" with a limit of 2 it takes 12, and the 3 then fails the next literal or end.
    // The callers' limit of at most 4 digits keeps v far from overflow.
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

Result<HourMinute> read_hour_minute(PatternReader& r) {
    HourMinute t;
    VAM_TRY(t.hour, r.number("hour", 2, 0, 23));
    VAM_TRY_VOID(r.literal(':', "hour"));
    VAM_TRY(t.minute, r.number("minute", 2, 0, 59));
    VAM_TRY_VOID(r.end());
    return t;
}

unsigned days_in_month(int y, unsigned m) {
    static constexpr unsigned kLen[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : kLen[m - 1];
}

}  // namespace

Result<HourMinute> parse_hour_minute(std::string_view text) {
    PatternReader r(text);
    return read_hour_minute(r);
}

Result<platform::LocalDateTime> parse_local_date_minute(std::string_view text) {
    PatternReader r(text);
    platform::LocalDateTime t;
    VAM_TRY(t.year, r.number("year", 4, 0, 9999));
    VAM_TRY_VOID(r.literal('-', "year"));
    VAM_TRY(const int month, r.number("month", 2, 1, 12));
    VAM_TRY_VOID(r.literal('-', "month"));
    VAM_TRY(const int day, r.number("day", 2, 1, 31));
    VAM_TRY_VOID(r.literal('T', "day"));
    VAM_TRY(const HourMinute tod, read_hour_minute(r));
    t.month = static_cast<unsigned>(month);
    t.day = static_cast<unsigned>(day);
    // The range 1 to 31 was checked without regard to the month; 2023-02-29 passes there and fails
    // here, against 28. The month is already known to be 1 to 12, as the table needs.
    if (t.day > days_in_month(t.year, t.month))
        return err("the day " + std::to_string(day) + " is out of range for the month");
    t.hour = tod.hour;
    t.minute = tod.minute;
    return t;
}

}  // namespace vam::time_patterns
