#pragma once
// A stored interval schedule ({"interval": n, "unit": "minutes" | "hours" | "days"}) and its
// arithmetic, shared by every scheduler. The schedulers word their refusals themselves and differ
// in a few reading rules (whether the unit may be left out), so reading reports what it found and
// each caller keeps its own texts.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/json.hpp"

namespace vam::schedule {

enum class IntervalUnit { Minutes, Hours, Days };

// The unit a stored word names; none for any other word.
std::optional<IntervalUnit> interval_unit_named(std::string_view word);

std::int64_t seconds_per(IntervalUnit unit);

struct Interval {
    std::int64_t count = 0;
    IntervalUnit unit = IntervalUnit::Minutes;

    // count × unit in seconds; none when it is below 1 or does not fit in 64 bits.
    std::optional<std::int64_t> period_seconds() const;
    // count × unit in minutes; none when the seconds would not fit in 64 bits.
    std::optional<std::int64_t> minutes() const;
    // from + one period; none when the period is empty or the sum does not fit.
    std::optional<std::int64_t> after(std::int64_t from) const;
    // The first time at or after now on the grid start + k × period (start itself when it is not
    // yet past): a restart anchored to when it was set keeps its rhythm across downtime.
    std::optional<std::int64_t> next_on_grid(std::int64_t start, std::int64_t now) const;
};

// Whether a value without a "unit" (or with one that is not a string) counts in minutes.
enum class UnitRule { MinutesWhenAbsent, Required };

// What a stored interval value holds, before any caller's rule on it.
struct IntervalReading {
    // The "interval" member as a whole number in 64 signed bits; none when absent or otherwise.
    std::optional<std::int64_t> count;
    // The unit; none when the word is unknown, or absent under UnitRule::Required.
    std::optional<IntervalUnit> unit;
    // The "unit" member's text as written ("" when absent or no string), for the refusal.
    std::string unit_word;

    // The interval when both parts were read.
    std::optional<Interval> interval() const;
};

IntervalReading read_interval(const Json& value, UnitRule rule);

}  // namespace vam::schedule
