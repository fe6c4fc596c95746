// The shared interval arithmetic: reading a stored value under each unit rule, the period and its
// limits at the edges of 64 bits, and the anchored grid a restart keeps.
#include <gtest/gtest.h>

#include <limits>

#include "model/schedule.hpp"

namespace vam::schedule {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

TEST(Schedule, ReadsTheCountAndUnitUnderEachRule) {
    // An empty optional means that this half of the stored value could not be used, and word is
    // the unit's text as it was stored.
    struct Case {
        const char* value;
        UnitRule rule;
        std::optional<std::int64_t> count;
        std::optional<IntervalUnit> unit;
        const char* word;
    };
    // Count and unit are read independently: 2.5 days loses the count but keeps Days, while
    // "weeks" keeps the count 5 and its word but yields no unit. MinutesWhenAbsent fills in for a
    // missing unit or one that is not text, not for an unknown word. 9223372036854775808 is one
    // above kMax and gives no count, whereas -3 is read as it stands.
    const Case cases[] = {
        {R"({"interval": 5, "unit": "hours"})", UnitRule::Required, 5, IntervalUnit::Hours, "hours"},
        {R"({"interval": 5})", UnitRule::MinutesWhenAbsent, 5, IntervalUnit::Minutes, ""},
        {R"({"interval": 5})", UnitRule::Required, 5, std::nullopt, ""},
        {R"({"interval": 5, "unit": 3})", UnitRule::MinutesWhenAbsent, 5, IntervalUnit::Minutes, ""},
        {R"({"interval": 5, "unit": "weeks"})", UnitRule::MinutesWhenAbsent, 5, std::nullopt, "weeks"},
        {R"({"interval": 2.5, "unit": "days"})", UnitRule::Required, std::nullopt, IntervalUnit::Days,
         "days"},
        {R"({"interval": "5"})", UnitRule::MinutesWhenAbsent, std::nullopt, IntervalUnit::Minutes, ""},
        {R"({"interval": 9223372036854775808})", UnitRule::MinutesWhenAbsent, std::nullopt,
         IntervalUnit::Minutes, ""},
        {R"({"interval": -3})", UnitRule::MinutesWhenAbsent, -3, IntervalUnit::Minutes, ""},
        {R"([5])", UnitRule::MinutesWhenAbsent, std::nullopt, IntervalUnit::Minutes, ""},
    };
    for (const Case& c : cases) {
        const IntervalReading r = read_interval(Json::parse(c.value), c.rule);
        EXPECT_EQ(r.count, c.count) << c.value;
        EXPECT_EQ(r.unit, c.unit) << c.value;
        EXPECT_EQ(r.unit_word, c.word) << c.value;
        // An interval needs both halves, so 5 "weeks" gives none while -3 minutes still does; the
        // sign is judged later, when a period is computed.
        EXPECT_EQ(r.interval().has_value(), c.count && c.unit) << c.value;
    }
}

TEST(Schedule, PeriodsStopAtTheEdgesOf64Bits) {
    EXPECT_EQ((Interval{90, IntervalUnit::Minutes}.period_seconds()), 5400);
    EXPECT_EQ((Interval{2, IntervalUnit::Days}.period_seconds()), 172800);
    EXPECT_EQ((Interval{0, IntervalUnit::Hours}.period_seconds()), std::nullopt);
    EXPECT_EQ((Interval{-1, IntervalUnit::Hours}.after(0)), std::nullopt);
    // The division rounds down, so one more day than kMax / 86400 is the first count whose seconds
    // no longer fit. In the next check kMax / 60 minutes still fit, ending at the largest multiple
    // of 60 within 64 bits.
    EXPECT_EQ((Interval{kMax / 86400 + 1, IntervalUnit::Days}.period_seconds()), std::nullopt);
    EXPECT_EQ((Interval{kMax / 60, IntervalUnit::Minutes}.after(0)), kMax / 60 * 60);
    // One minute after kMax - 59 would be kMax + 1, so there is no result; from kMax - 60 it lands
    // exactly on kMax.
    EXPECT_EQ((Interval{1, IntervalUnit::Minutes}.after(kMax - 59)), std::nullopt);
    EXPECT_EQ((Interval{1, IntervalUnit::Minutes}.after(kMax - 60)), kMax);
    // Minutes count zero too (the backup commands judge the minimum themselves).
    EXPECT_EQ((Interval{0, IntervalUnit::Days}.minutes()), 0);
    EXPECT_EQ((Interval{3, IntervalUnit::Days}.minutes()), 4320);
    EXPECT_EQ((Interval{kMax / 60, IntervalUnit::Minutes}.minutes()), kMax / 60);
    // The limit is that of the seconds: this count would fit as a number of minutes, but 60 times
    // it would not.
    EXPECT_EQ((Interval{kMax / 60 + 1, IntervalUnit::Minutes}.minutes()), std::nullopt);
}

// The result is the first anchor + k * period that is not before now, so a late caller does not
// shift the later runs. With anchor 1000 and now 1001, k is 1 and the result 4600; a now exactly
// on a step returns that step.
TEST(Schedule, TheGridKeepsItsAnchor) {
    const Interval hourly{1, IntervalUnit::Hours};
    EXPECT_EQ(hourly.next_on_grid(1000, 500), 1000);   // not yet started
    EXPECT_EQ(hourly.next_on_grid(1000, 1000), 1000);  // due now
    EXPECT_EQ(hourly.next_on_grid(1000, 1001), 4600);  // just past: the next step
    EXPECT_EQ(hourly.next_on_grid(1000, 1000 + 3 * 3600), 1000 + 3 * 3600);
    EXPECT_EQ(hourly.next_on_grid(1000, 1000 + 3 * 3600 + 1), 1000 + 4 * 3600);
    // The anchor is already past and the next step, kMax - 3599 + 3600, would be kMax + 1, so
    // there is no next time.
    EXPECT_EQ(hourly.next_on_grid(kMax - 3599, kMax), std::nullopt);
    EXPECT_EQ((Interval{0, IntervalUnit::Hours}.next_on_grid(0, 10)), std::nullopt);
}

}  // namespace
}  // namespace vam::schedule
