// The next due time of a scheduled config change's apply or revert schedule, under two time zones
// with their 2026 clock changes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "../support/time_zone.hpp"
#include "database/config_scheduler.hpp"
#include "platform/local_time.hpp"
#include "utils/cron.hpp"

namespace vam {
namespace {

using database::config_schedule::calculate_next_run;
using database::config_schedule::next_run_time;

// The one instant of a local reading in the zone in force.
std::int64_t config_schedule_local(int y, unsigned mo, unsigned d, int h, int mi, int s = 0) {
    const auto at = platform::local_instants({y, mo, d, h, mi, s});
    EXPECT_EQ(at.count, 1) << y << "-" << mo << "-" << d << " " << h << ":" << mi;
    return at.first;
}

// An exact failure text, or the text it starts with when `prefix`.
struct Refusal {
    std::string text;
    bool prefix = false;
};

struct ConfigScheduleCase {
    const char* kind;
    std::string value;
    std::int64_t reference;
    std::variant<std::int64_t, Refusal> expected;
};

void check_config_schedule_cases(const std::vector<ConfigScheduleCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.value + " at " + std::to_string(c.reference));
        const auto got = calculate_next_run(c.kind, c.value, c.reference);
        if (const auto* at = std::get_if<std::int64_t>(&c.expected)) {
            ASSERT_TRUE(got.ok()) << got.error();
            EXPECT_EQ(*got, *at);
            EXPECT_EQ(next_run_time(c.kind, c.value, c.reference), *at);
            continue;
        }
        const auto& refusal = std::get<Refusal>(c.expected);
        ASSERT_FALSE(got.ok()) << *got;
        if (refusal.prefix)
            EXPECT_THAT(got.error(), ::testing::StartsWith(refusal.text));
        else
            EXPECT_EQ(got.error(), refusal.text);
        EXPECT_EQ(next_run_time(c.kind, c.value, c.reference), std::nullopt);
    }
}

std::string config_schedule_cron_refusal(const std::string& expression) {
    return "Invalid cron expression: " + cron::parse(expression).error.text();
}

class ConfigSchedule : public ::testing::TestWithParam<std::string> {
  protected:
    testing::InZone zone{GetParam()};
};

TEST_P(ConfigSchedule, EveryKindGivesItsNextTimeOrItsReason) {
    const std::int64_t r = config_schedule_local(2026, 1, 3, 12, 0, 17);  // a Saturday
    const auto saturday_noon = config_schedule_local(2026, 1, 3, 12, 0);
    check_config_schedule_cases({
        {"interval", R"({"interval": 30})", r, r + 1800},
        {"interval", R"({"interval": 2, "unit": "hours"})", r, r + 7200},
        {"interval", R"({"interval": 1, "unit": "days"})", r, r + 86400},
        {"interval", R"({"interval": 5, "unit": 3})", r, r + 300},
        {"interval", R"({"interval": 5, "unit": "seconds"})", r, Refusal{"Unknown interval unit: seconds"}},
        {"interval", R"({"interval": "5"})", r, Refusal{"Missing interval value"}},
        {"interval", R"({"interval": 1.5})", r, Refusal{"Missing interval value"}},
        {"interval", R"({"interval": 30.0})", r, Refusal{"Missing interval value"}},
        {"interval", R"({"interval": 18446744073709551615})", r, Refusal{"Missing interval value"}},
        // Zero or less would be due at every pass.
        {"interval", R"({"interval": -10})", r, Refusal{"Interval must be at least 1"}},
        {"interval", R"({"interval": 0, "unit": "seconds"})", r, Refusal{"Interval must be at least 1"}},
        {"interval", R"({"interval": 9223372036854775807, "unit": "days"})", r,
         Refusal{"Interval value out of range"}},
        {"daily", R"({"time": "03:00"})", config_schedule_local(2026, 1, 3, 2, 59, 30),
         config_schedule_local(2026, 1, 3, 3, 0)},
        {"daily", R"({"time": "03:00"})", config_schedule_local(2026, 1, 3, 3, 0),
         config_schedule_local(2026, 1, 4, 3, 0)},
        {"daily", R"({"time": "3:00 PM"})", r, Refusal{"Invalid time format: ", true}},
        {"daily", "[]", r, Refusal{"Missing time in daily schedule"}},
        {"daily", "null", r, Refusal{"Missing time in daily schedule"}},
        // Days of the week as crontab numbers them: 0 and 7 Sunday.
        {"cron", R"({"expression": "30 4 * * 1-5"})", r, config_schedule_local(2026, 1, 5, 4, 30)},
        {"cron", R"({"expression": "30 4 * * 1-5"})", config_schedule_local(2026, 1, 9, 4, 30),
         config_schedule_local(2026, 1, 12, 4, 30)},
        {"cron", R"({"expression": " */15  * * * * "})", r, config_schedule_local(2026, 1, 3, 12, 15)},
        {"cron", R"({"expression": "0 0 * * 0"})", r, config_schedule_local(2026, 1, 4, 0, 0)},
        {"cron", R"({"expression": "0 0 12 * * 7"})", r, config_schedule_local(2026, 1, 4, 12, 0)},
        {"cron", R"({"expression": "0 0 12 * * MON"})", r, config_schedule_local(2026, 1, 5, 12, 0)},
        {"cron", R"({"expression": "0 0 12 * * 6"})", saturday_noon,
         config_schedule_local(2026, 1, 10, 12, 0)},
        {"cron", R"({"expression": "0 0 12 * * 8"})", r,
         Refusal{config_schedule_cron_refusal("0 0 12 * * 8")}},
        {"cron", R"({"expression": "nonsense"})", r, Refusal{config_schedule_cron_refusal("nonsense")}},
        {"cron", R"({"expression": 5})", r, Refusal{"Missing cron expression"}},
        {"cron", R"({"expression": "0 0 0 1 1 * 2020"})", r,
         Refusal{"Unable to calculate next cron execution time"}},
        {"one_time", R"({"datetime": "2020-01-01T10:00"})", r, config_schedule_local(2020, 1, 1, 10, 0)},
        {"one_time", R"({"datetime": "2020-01-01T10:00:00"})", r, Refusal{"Invalid datetime format: ", true}},
        {"one_time", R"({"date": "2020-01-01T10:00"})", r, Refusal{"Missing datetime in one_time schedule"}},
        {"weekly", "{}", r, Refusal{"Unknown schedule type: weekly"}},
        {"Interval", R"({"interval": 30})", r, Refusal{"Unknown schedule type: Interval"}},
        // The value is read before the kind is looked at.
        {"weekly", "not json", r, Refusal{"Invalid schedule value JSON: ", true}},
        {"interval", R"({"interval": 30} x)", r, Refusal{"Invalid schedule value JSON: ", true}},
    });
}

INSTANTIATE_TEST_SUITE_P(Zones, ConfigSchedule,
                         ::testing::Values(testing::berlin_zone(), "America/New_York"));

// A daily time that a clock change skips runs the next day; one it repeats runs at its first instant
// only. Times are Unix seconds, written with their UTC readings.
TEST(ConfigScheduleClockChanges, DailyTimesOnTheDaysTheClocksChange) {
    {
        testing::InZone zone{testing::berlin_zone()};
        check_config_schedule_cases({
            // 2026-03-29 00:00 CET; 02:30 does not occur that night: 2026-03-30 02:30 CEST (00:30Z).
            {"daily", R"({"time": "02:30"})", 1774738800, std::int64_t{1774830600}},
            // 2026-10-25 00:00 CEST: the first 02:30, still in summer time (00:30Z).
            {"daily", R"({"time": "02:30"})", 1792879200, std::int64_t{1792888200}},
            // 02:45 CEST, after the first 02:30: not the repeated one an hour later, but the next day's
            // (2026-10-26 02:30 CET, 01:30Z).
            {"daily", R"({"time": "02:30"})", 1792889100, std::int64_t{1792978200}},
            // A local date and time that names no instant, or two, is refused.
            {"one_time", R"({"datetime": "2026-03-29T02:30"})", 0, Refusal{"Invalid local datetime"}},
            {"one_time", R"({"datetime": "2026-10-25T02:30"})", 0, Refusal{"Invalid local datetime"}},
        });
    }
    {
        testing::InZone zone{"America/New_York"};
        check_config_schedule_cases({
            // 2026-03-08 00:00 EST; 02:30 is skipped: 2026-03-09 02:30 EDT (06:30Z).
            {"daily", R"({"time": "02:30"})", 1772946000, std::int64_t{1773037800}},
            // 2026-11-01 00:00 EDT: 02:30 comes once, in standard time (07:30Z); 01:30 twice, the
            // first in daylight time (05:30Z).
            {"daily", R"({"time": "02:30"})", 1793505600, std::int64_t{1793518200}},
            {"daily", R"({"time": "01:30"})", 1793505600, std::int64_t{1793511000}},
            // 01:45 EDT: the next day's 01:30 EST (06:30Z).
            {"daily", R"({"time": "01:30"})", 1793511900, std::int64_t{1793601000}},
        });
    }
}

}  // namespace
}  // namespace vam
