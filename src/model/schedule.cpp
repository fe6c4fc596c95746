#include "model/schedule.hpp"

#include <limits>

#include "model/json_values.hpp"

namespace vam::schedule {

namespace {

constexpr __int128 kMax = std::numeric_limits<std::int64_t>::max();
constexpr __int128 kMin = std::numeric_limits<std::int64_t>::min();

}  // namespace

std::optional<IntervalUnit> interval_unit_named(std::string_view word) {
    if (word == "minutes") return IntervalUnit::Minutes;
    if (word == "hours") return IntervalUnit::Hours;
    if (word == "days") return IntervalUnit::Days;
    return std::nullopt;
}

std::int64_t seconds_per(IntervalUnit unit) {
    switch (unit) {
        case IntervalUnit::Hours:
            return 3600;
        case IntervalUnit::Days:
            return 86400;
        case IntervalUnit::Minutes:
            break;
    }
    return 60;
}

std::optional<std::int64_t> Interval::period_seconds() const {
    // Zero or less would be due again at every pass.
    if (count < 1) return std::nullopt;
    const __int128 period = static_cast<__int128>(count) * seconds_per(unit);
    if (period > kMax) return std::nullopt;
    return static_cast<std::int64_t>(period);
}

std::optional<std::int64_t> Interval::minutes() const {
    if (count < 0) return std::nullopt;
    const __int128 seconds = static_cast<__int128>(count) * seconds_per(unit);
    if (seconds > kMax) return std::nullopt;
    return static_cast<std::int64_t>(seconds / 60);
}

std::optional<std::int64_t> Interval::after(std::int64_t from) const {
    const auto period = period_seconds();
    if (!period) return std::nullopt;
    const __int128 next = static_cast<__int128>(from) + *period;
    if (next > kMax || next < kMin) return std::nullopt;
    return static_cast<std::int64_t>(next);
}

std::optional<std::int64_t> Interval::next_on_grid(std::int64_t start, std::int64_t now) const {
    const auto period = period_seconds();
    if (!period) return std::nullopt;
    if (start >= now) return start;
    const __int128 diff = static_cast<__int128>(now) - start;
    const __int128 steps = (diff + *period - 1) / *period;
    const __int128 next = static_cast<__int128>(start) + steps * *period;
    if (next > kMax) return std::nullopt;
    return static_cast<std::int64_t>(next);
}

std::optional<Interval> IntervalReading::interval() const {
    if (!count || !unit) return std::nullopt;
    return Interval{*count, *unit};
}

IntervalReading read_interval(const Json& value, UnitRule rule) {
    IntervalReading r;
    r.count = json_int64(json_member(value, "interval"));
    const Json* unit = json_member(value, "unit");
    if (unit && unit->is_string()) {
        r.unit_word = unit->get<std::string>();
        r.unit = interval_unit_named(r.unit_word);
    } else if (rule == UnitRule::MinutesWhenAbsent) {
        r.unit = IntervalUnit::Minutes;
    }
    return r;
}

}  // namespace vam::schedule
