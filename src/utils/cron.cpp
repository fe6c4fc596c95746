#include "utils/cron.hpp"

#include <algorithm>
#include <array>
#include <bitset>
#include <cctype>
#include <tuple>
#include <vector>

#include "utils/time.hpp"

namespace vam::cron {

namespace {

constexpr int kFirstYear = 1970;
constexpr int kLastYear = 2100;
// Without a year field the search gives up this many years on (only an impossible date, such as
// 30 February, needs it).
constexpr int kSearchYears = 400;

using Bits = std::bitset<kLastYear - kFirstYear + 1>;

struct FieldSpec {
    std::string_view name;
    int min;
    int max;
};

constexpr std::array<FieldSpec, 7> kFields = {{{"Seconds", 0, 59},
                                               {"Minutes", 0, 59},
                                               {"Hours", 0, 23},
                                               {"Days of Month", 1, 31},
                                               {"Months", 1, 12},
                                               {"Days of Week", 0, 7},
                                               {"Years", kFirstYear, kLastYear}}};

const FieldSpec& spec(Field f) {
    return kFields[static_cast<std::size_t>(f)];
}

constexpr std::array<std::string_view, 12> kMonths = {"january",   "february", "march",    "april",
                                                      "may",       "june",     "july",     "august",
                                                      "september", "october",  "november", "december"};
constexpr std::array<std::string_view, 7> kDays = {"sunday",   "monday", "tuesday", "wednesday",
                                                   "thursday", "friday", "saturday"};

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A month or day name, three-letter or full; its number (months from 1, days from Sunday 0).
std::optional<int> name_value(Field f, std::string_view word) {
    const std::string w = lower(word);
    auto find = [&](const auto& names, int base) -> std::optional<int> {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (w == names[i] || (w.size() == 3 && names[i].substr(0, 3) == w))
                return static_cast<int>(i) + base;
        return std::nullopt;
    };
    return f == Field::Months ? find(kMonths, 1) : find(kDays, 0);
}

bool is_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}
bool is_letters(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(),
                                     [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
}

std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == sep) {
            out.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

CronError make_error(CronError::Kind kind, std::optional<Field> f, std::string_view value) {
    CronError e;
    e.kind = kind;
    e.field = f;
    e.value = std::string(value);
    return e;
}

// One value of a field: a number within the field's limits, or a name where names are allowed.
std::optional<int> read_value(Field f, std::string_view token, CronError& error) {
    const FieldSpec& fs = spec(f);
    if (is_digits(token)) {
        // Long digit strings are simply too large, however many digits they have.
        long long v = 0;
        for (char c : token) v = std::min<long long>(v * 10 + (c - '0'), 1'000'000);
        if (v > fs.max) {
            error = make_error(CronError::Kind::AboveMaximum, f, token);
            return std::nullopt;
        }
        if (v < fs.min) {
            error = make_error(CronError::Kind::BelowMinimum, f, token);
            return std::nullopt;
        }
        return static_cast<int>(v);
    }
    if (is_letters(token)) {
        if (f != Field::Months && f != Field::DaysOfWeek) {
            error = make_error(CronError::Kind::NamesNotAllowed, f, token);
            return std::nullopt;
        }
        if (auto v = name_value(f, token)) return v;
        error = make_error(CronError::Kind::UnknownName, f, token);
        return std::nullopt;
    }
    error = make_error(CronError::Kind::Syntax, f, token);
    return std::nullopt;
}

// The values one field allows, as bits from the field's minimum; false with `error` set.
bool read_field(Field f, std::string_view text, Bits& out, CronError& error) {
    const FieldSpec& fs = spec(f);
    for (std::string_view item : split(text, ',')) {
        auto parts = split(item, '/');
        if (item.empty() || parts.size() > 2 || parts[0].empty()) {
            error = make_error(CronError::Kind::Syntax, f, item.empty() ? text : item);
            return false;
        }
        int step = 1;
        if (parts.size() == 2) {
            if (!is_digits(parts[1])) {
                error = make_error(CronError::Kind::Syntax, f, item);
                return false;
            }
            long long v = 0;
            for (char c : parts[1]) v = std::min<long long>(v * 10 + (c - '0'), 1'000'000);
            if (v == 0) {
                error = make_error(CronError::Kind::ZeroStep, f, item);
                return false;
            }
            step = static_cast<int>(v);
        }
        int lo = fs.min;
        int hi = fs.max;
        const std::string_view base = parts[0];
        if (base != "*" && base != "?") {
            auto ends = split(base, '-');
            if (ends.size() > 2) {
                error = make_error(CronError::Kind::Syntax, f, item);
                return false;
            }
            auto a = read_value(f, ends[0], error);
            if (!a) return false;
            lo = *a;
            if (ends.size() == 2) {
                auto b = read_value(f, ends[1], error);
                if (!b) return false;
                if (*a > *b) {
                    error = make_error(CronError::Kind::InvertedRange, f, base);
                    return false;
                }
                hi = *b;
            } else if (parts.size() == 1) {
                hi = lo;
            }
        }
        for (int v = lo; v <= hi; v += step) out.set(static_cast<std::size_t>(v - fs.min));
    }
    return true;
}

template <class Mask>
Mask to_mask(const Bits& bits, int offset) {
    Mask m = 0;
    for (std::size_t i = 0; i < bits.size() && i + offset < sizeof(Mask) * 8; ++i)
        if (bits.test(i)) m |= static_cast<Mask>(Mask{1} << (i + offset));
    return m;
}

// The lowest set bit at or above `from`, or -1.
int next_bit(std::uint64_t mask, int from) {
    if (from >= 64) return -1;
    const std::uint64_t rest = mask >> from;
    if (rest == 0) return -1;
    return from + __builtin_ctzll(rest);
}

bool is_leap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}
unsigned days_in_month(int y, unsigned m) {
    static constexpr unsigned kLen[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap(y) ? 29 : kLen[m - 1];
}
int weekday(int y, unsigned m, unsigned d) {
    return weekday_from_day_count(days_from_civil(y, m, d));
}

auto key(const platform::LocalDateTime& t) {
    return std::tie(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

}  // namespace

std::string_view field_name(Field f) {
    return spec(f).name;
}
int field_min(Field f) {
    return spec(f).min;
}
int field_max(Field f) {
    return spec(f).max;
}

std::string CronError::text() const {
    if (!field) return "Invalid cron expression '" + value + "': expected 5, 6 or 7 fields or a shortcut";
    const std::string name(field_name(*field));
    switch (kind) {
        case Kind::AboveMaximum:
            return name + ": value '" + value + "' is above " + std::to_string(field_max(*field));
        case Kind::BelowMinimum:
            return name + ": value '" + value + "' is below " + std::to_string(field_min(*field));
        case Kind::NamesNotAllowed:
            return name + ": names are not allowed ('" + value + "')";
        case Kind::UnknownName:
            return name + ": '" + value + "' is not a valid name";
        case Kind::InvertedRange:
            return name + ": range '" + value + "' starts after it ends";
        case Kind::ZeroStep:
            return name + ": step of zero in '" + value + "'";
        case Kind::Syntax:
            break;
    }
    return name + ": '" + value + "' is not a valid field";
}

struct Parser {
    static ParseResult run(std::string_view expression) {
        ParseResult out;
        const auto fields_in = split_fields(expression);
        std::vector<std::string_view> fields = fields_in;
        static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kShortcuts = {{
            {"@yearly", "0 0 0 1 1 *"},
            {"@annually", "0 0 0 1 1 *"},
            {"@monthly", "0 0 0 1 * *"},
            {"@weekly", "0 0 0 * * 0"},
            {"@daily", "0 0 0 * * *"},
            {"@hourly", "0 0 * * * *"},
        }};
        if (fields.size() == 1 && fields[0].front() == '@') {
            const std::string name = lower(fields[0]);
            auto it = std::find_if(kShortcuts.begin(), kShortcuts.end(),
                                   [&](const auto& s) { return s.first == name; });
            if (it == kShortcuts.end()) {
                out.error = make_error(CronError::Kind::Syntax, std::nullopt, expression);
                return out;
            }
            fields = split_fields(it->second);
        }
        if (fields.size() == 5) fields.insert(fields.begin(), "0");
        if (fields.size() != 6 && fields.size() != 7) {
            out.error = make_error(CronError::Kind::Syntax, std::nullopt, expression);
            return out;
        }
        Bits bits[7];
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (!read_field(static_cast<Field>(i), fields[i], bits[i], out.error)) return out;

        Schedule s;
        s.seconds_ = to_mask<std::uint64_t>(bits[0], 0);
        s.minutes_ = to_mask<std::uint64_t>(bits[1], 0);
        s.hours_ = to_mask<std::uint32_t>(bits[2], 0);
        s.days_of_month_ = to_mask<std::uint32_t>(bits[3], 1);
        s.months_ = to_mask<std::uint16_t>(bits[4], 1);
        std::uint8_t dow = to_mask<std::uint8_t>(bits[5], 0);
        if (dow & 0x80) dow = static_cast<std::uint8_t>((dow | 1) & 0x7f);  // 7 is Sunday too
        s.days_of_week_ = dow;
        auto restricted = [](std::string_view f) { return f.front() != '*' && f != "?"; };
        s.dom_restricted_ = restricted(fields[3]);
        s.dow_restricted_ = restricted(fields[5]);
        if (fields.size() == 7) {
            s.any_year_ = false;
            for (std::size_t i = 0; i < bits[6].size(); ++i)
                if (bits[6].test(i)) s.years_[i / 64] |= std::uint64_t{1} << (i % 64);
        }
        out.schedule = s;
        return out;
    }
};

ParseResult parse(std::string_view expression) {
    return Parser::run(expression);
}

std::vector<std::string_view> split_fields(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        const std::size_t start = i;
        while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        if (i > start) out.push_back(s.substr(start, i - start));
    }
    return out;
}

Result<Schedule> parse_schedule(std::string_view expression) {
    auto r = parse(expression);
    if (!r.schedule) return err(r.error.text());
    return *r.schedule;
}

bool Schedule::year_ok(int y) const {
    if (any_year_) return true;
    if (y < kFirstYear || y > kLastYear) return false;
    const int i = y - kFirstYear;
    return (years_[i / 64] >> (i % 64)) & 1;
}

bool Schedule::day_ok(int y, unsigned m, unsigned d) const {
    const bool dom = (days_of_month_ >> d) & 1;
    const bool dow = (days_of_week_ >> weekday(y, m, d)) & 1;
    if (dom_restricted_ && dow_restricted_) return dom || dow;
    return dom && dow;
}

std::optional<platform::LocalDateTime> Schedule::next_reading(platform::LocalDateTime from) const {
    int y = from.year;
    int m = static_cast<int>(from.month);
    int d = static_cast<int>(from.day);
    int h = from.hour, mi = from.minute, s = from.second;
    const int last_year = any_year_ ? from.year + kSearchYears : kLastYear;
    for (;;) {
        // Carry any field that ran past its end into the next larger one.
        if (s > 59) s = 0, ++mi;
        if (mi > 59) mi = 0, ++h;
        if (h > 23) h = 0, ++d;
        if (m <= 12 && d > static_cast<int>(days_in_month(y, static_cast<unsigned>(m)))) d = 1, ++m;
        if (m > 12) m = 1, d = 1, ++y;
        if (y > last_year) return std::nullopt;

        if (!year_ok(y)) {
            ++y, m = 1, d = 1, h = mi = s = 0;
            continue;
        }
        const int nm = next_bit(months_, m);
        if (nm < 0 || nm > 12) {
            ++y, m = 1, d = 1, h = mi = s = 0;
            continue;
        }
        if (nm != m) m = nm, d = 1, h = mi = s = 0;

        if (!day_ok(y, static_cast<unsigned>(m), static_cast<unsigned>(d))) {
            h = mi = s = 0;
            // When the day of month must match, go straight to its next allowed day.
            const int nd = (dom_restricted_ && dow_restricted_) ? d + 1 : next_bit(days_of_month_, d + 1);
            if (nd < 0 || nd > static_cast<int>(days_in_month(y, static_cast<unsigned>(m))))
                ++m, d = 1;
            else
                d = nd;
            continue;
        }
        const int nh = next_bit(hours_, h);
        if (nh < 0) {
            ++d, h = mi = s = 0;
            continue;
        }
        if (nh != h) h = nh, mi = s = 0;
        const int nmi = next_bit(minutes_, mi);
        if (nmi < 0) {
            ++h, mi = s = 0;
            continue;
        }
        if (nmi != mi) mi = nmi, s = 0;
        const int ns = next_bit(seconds_, s);
        if (ns < 0) {
            ++mi, s = 0;
            continue;
        }
        return platform::LocalDateTime{y, static_cast<unsigned>(m), static_cast<unsigned>(d), h, mi, ns};
    }
}

std::optional<std::int64_t> Schedule::next_after(std::int64_t after) const {
    platform::LocalDateTime from = platform::to_local(after + 1);
    // Each round moves past one reading that has no instant of its own (or whose instant has gone);
    // the bound only guards against a time zone that never settles.
    for (int round = 0; round < 1000; ++round) {
        auto reading = next_reading(from);
        if (!reading) return std::nullopt;
        const platform::LocalInstants at = platform::local_instants(*reading);
        if (at.count >= 1 && at.first > after) return at.first;
        platform::LocalDateTime next = *reading;
        ++next.second;
        if (at.count != 1) {
            // The rest of a skipped stretch never matches, and the rest of a repeated stretch
            // already matched at its first pass: go on from where the change ends.
            const platform::LocalDateTime past = platform::to_local(at.past_change);
            if (key(past) > key(next)) next = past;
        }
        from = next;
    }
    return std::nullopt;
}

std::optional<std::int64_t> next_after(std::string_view expression, std::int64_t after) {
    auto r = parse(expression);
    if (!r.schedule) return std::nullopt;
    return r.schedule->next_after(after);
}

}  // namespace vam::cron
