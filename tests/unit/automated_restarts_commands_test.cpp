// When a restart or shutdown schedule runs next, for each kind, in a zone with daylight-saving
// changes; and the anchoring of interval values.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "../support/time_zone.hpp"
#include "commands/automated_restarts_commands.hpp"
#include "platform/local_time.hpp"
#include "utils/time.hpp"

namespace vam {
namespace {

using commands::automated_restarts_commands::calculate_next_schedule_time;
using commands::automated_restarts_commands::check_interval_value;
using commands::automated_restarts_commands::memoized_next_run;
using commands::automated_restarts_commands::next_run_basis;
using commands::automated_restarts_commands::NextRunMemo;
using commands::automated_restarts_commands::normalize_schedule_value;
using commands::automated_restarts_commands::ScheduleTiming;
using testing::local;
using testing::utc;

// The flags run from Monday at index 0 to Sunday at index 6, unlike cron's numbers, where Sunday
// is 0.
constexpr std::array<bool, 7> kNoDays{};
constexpr std::array<bool, 7> kEveryDay{true, true, true, true, true, true, true};
constexpr std::array<bool, 7> kMonday{true, false, false, false, false, false, false};
constexpr std::array<bool, 7> kSunday{false, false, false, false, false, false, true};

// One row of the table: the schedule as its columns hold it, the moment of asking and the run
// expected. The two stamps have defaults, so only the interval rows that anchor on them need to
// give them.
struct NextRunCase {
    const char* what;
    ScheduleType type;
    std::string value;
    std::string time;
    std::array<bool, 7> days;
    std::int64_t now;
    // Empty means that the schedule has no next run, which is also how unusable values show:
    // calculate_next_schedule_time reports no error text.
    std::optional<std::int64_t> expected;
    // Comes before created_at here, while ScheduleTiming takes created_at first. Rows list the
    // stamps in this order.
    std::string updated_at = "";
    std::string created_at = "";
};

class NextRun : public ::testing::Test {
  protected:
    testing::InZone zone{testing::berlin_zone()};
};

// Weekly and daily runs must be later than now: 04:00 asked at 04:00 on Monday the 9th gives the
// 16th. An interval may run at now itself, when now lies on its grid. A skipped local time ends
// the search with no run, where the backup schedule would pass on to the next day.
TEST_F(NextRun, EveryKindAgainstATableOfCases) {
    using T = ScheduleType;
    const std::int64_t monday_3 = local(2025, 6, 9, 3);
    // Interval runs lie at the anchor plus whole periods: from 100 in steps of 120 seconds, the
    // first at or after 161 is 220. The anchor is start_time, then updated_at, then created_at,
    // then now; a start_time of 0 or a stamp that can't be parsed is passed over. Six hours from
    // midnight, asked at 07:00, therefore gives 12:00.
    const std::vector<NextRunCase> cases = {
        {"weekly today, still ahead", T::Weekly, "{}", "04:00", kMonday, monday_3, local(2025, 6, 9, 4)},
        {"weekly, candidate equal to now", T::Weekly, "", "04:00", kMonday, local(2025, 6, 9, 4),
         local(2025, 6, 16, 4)},
        {"weekly every day, time passed", T::Weekly, "", "04:00", kEveryDay, local(2025, 6, 9, 5),
         local(2025, 6, 10, 4)},
        {"weekly without days", T::Weekly, "", "04:00", kNoDays, monday_3, std::nullopt},
        {"weekly one-digit parts", T::Weekly, "", "7:5", kMonday, monday_3, local(2025, 6, 9, 7, 5)},
        {"weekly plus sign", T::Weekly, "", "+7:05", kMonday, monday_3, local(2025, 6, 9, 7, 5)},
        {"weekly hour 24", T::Weekly, "", "24:00", kEveryDay, monday_3, std::nullopt},
        {"weekly minute 60", T::Weekly, "", "12:60", kEveryDay, monday_3, std::nullopt},
        {"weekly blank", T::Weekly, "", "12: 30", kEveryDay, monday_3, std::nullopt},
        {"weekly seconds part", T::Weekly, "", "12:30:00", kEveryDay, monday_3, std::nullopt},
        {"weekly minus", T::Weekly, "", "-1:30", kEveryDay, monday_3, std::nullopt},
        // A skipped reading on a day it looks at leaves no next run; a repeated one runs at its first pass.
        {"weekly, skipped Sunday ahead", T::Weekly, "", "02:30", kSunday, local(2025, 3, 29, 12),
         std::nullopt},
        {"weekly, repeated Sunday", T::Weekly, "", "02:30", kSunday, local(2025, 10, 25, 12),
         utc(2025, 10, 26, 0, 30)},

        {"daily from the time column", T::Daily, "{}", "04:00", kNoDays, monday_3, local(2025, 6, 9, 4)},
        {"daily, empty value", T::Daily, "", "04:00", kNoDays, local(2025, 6, 9, 4), local(2025, 6, 10, 4)},
        {"daily from the value", T::Daily, R"({"time":"05:15"})", "04:00", kNoDays, monday_3,
         local(2025, 6, 9, 5, 15)},
        {"daily, time not a string", T::Daily, R"({"time":5})", "04:00", kNoDays, monday_3,
         local(2025, 6, 9, 4)},
        {"daily, unusable time string", T::Daily, R"({"time":"25:00"})", "04:00", kNoDays, monday_3,
         std::nullopt},
        {"daily, last half minute", T::Daily, "", "23:59", kNoDays, local(2025, 6, 9, 23, 59, 30),
         local(2025, 6, 10, 23, 59)},
        {"daily, spring-forward day", T::Daily, "", "02:30", kNoDays, local(2025, 3, 30, 0, 10),
         std::nullopt},
        {"daily, the day before it", T::Daily, "", "02:30", kNoDays, local(2025, 3, 29, 12), std::nullopt},
        {"daily, the day after it", T::Daily, "", "02:30", kNoDays, local(2025, 3, 31, 0, 10),
         local(2025, 3, 31, 2, 30)},
        {"daily, fall-back day", T::Daily, "", "02:30", kNoDays, local(2025, 10, 26, 0, 10),
         utc(2025, 10, 26, 0, 30)},

        {"interval, start ahead", T::Interval, R"({"interval":30,"unit":"days","start_time":2000000000})", "",
         kNoDays, 1000, 2000000000},
        {"interval on the grid", T::Interval, R"({"interval":1,"unit":"hours","start_time":3600})", "",
         kNoDays, 3600 * 5, 3600 * 5},
        {"interval between runs", T::Interval, R"({"interval":2,"unit":"minutes","start_time":100})", "",
         kNoDays, 161, 220},
        {"interval from updated_at", T::Interval, R"({"interval":6,"unit":"hours"})", "", kNoDays,
         utc(2025, 6, 6, 7), utc(2025, 6, 6, 12), "2025-06-06 00:00:00"},
        {"interval from created_at", T::Interval, R"({"interval":6,"unit":"hours","start_time":0})", "",
         kNoDays, utc(2025, 6, 6, 7), utc(2025, 6, 6, 12), "bad", "2025-06-06 00:00:00"},
        {"interval without anchors", T::Interval, R"({"interval":6,"unit":"hours"})", "", kNoDays, 12345,
         12345},
        {"interval unit in capitals", T::Interval, R"({"interval":1,"unit":"Hours"})", "", kNoDays, 100,
         std::nullopt},
        {"interval unit singular", T::Interval, R"({"interval":1,"unit":"hour"})", "", kNoDays, 100,
         std::nullopt},
        {"interval zero", T::Interval, R"({"interval":0,"unit":"hours"})", "", kNoDays, 100, std::nullopt},
        {"interval negative", T::Interval, R"({"interval":-2,"unit":"hours"})", "", kNoDays, 100,
         std::nullopt},
        {"interval fraction", T::Interval, R"({"interval":1.5,"unit":"hours"})", "", kNoDays, 100,
         std::nullopt},
        {"interval string", T::Interval, R"({"interval":"6","unit":"hours"})", "", kNoDays, 100,
         std::nullopt},
        {"interval too long", T::Interval, R"({"interval":9223372036854775807,"unit":"days"})", "", kNoDays,
         100, std::nullopt},
        {"interval empty", T::Interval, "{}", "", kNoDays, 100, std::nullopt},

        // Five fields are crontab's: days of week 0-6 from Sunday, 7 Sunday too.
        {"cron five fields", T::Cron, R"({"expression":"0 4 * * *"})", "", kNoDays, monday_3,
         local(2025, 6, 9, 4)},
        {"cron weekdays", T::Cron, R"({"expression":"0 4 * * 1-5"})", "", kNoDays, local(2025, 6, 6, 5),
         local(2025, 6, 9, 4)},
        {"cron Sunday as 0", T::Cron, R"({"expression":"30 3 * * 0"})", "", kNoDays, local(2025, 6, 6, 5),
         local(2025, 6, 8, 3, 30)},
        {"cron shortcut", T::Cron, R"({"expression":"@daily"})", "", kNoDays, monday_3, local(2025, 6, 10)},
        {"cron unparsable", T::Cron, R"({"expression":"every day"})", "", kNoDays, monday_3, std::nullopt},
        {"cron without expression", T::Cron, R"({"time":"04:00"})", "04:00", kNoDays, monday_3, std::nullopt},
        {"cron not JSON", T::Cron, "0 4 * * *", "", kNoDays, monday_3, std::nullopt},
    };
    for (const auto& c : cases) {
        // The stamps change places here to fit the order of ScheduleTiming. The timing refers to
        // the texts of c, which outlive it.
        ScheduleTiming t{c.type, c.value, c.time, c.days, c.created_at, c.updated_at};
        EXPECT_EQ(calculate_next_schedule_time(t, c.now), c.expected) << c.what;
    }
}

// normalize_schedule_value returns the rewritten JSON, or nothing when the stored text should stay
// as it is. Rewriting puts the keys in alphabetical order and drops blanks, so the results are
// compared as exact text.
TEST_F(NextRun, IntervalValuesAreAnchoredOnce) {
    // The second argument is the moment that becomes start_time when the value has no usable one.
    EXPECT_EQ(normalize_schedule_value(R"({"unit":"hours","interval":6})", 100),
              R"({"interval":6,"start_time":100,"unit":"hours"})");
    // A negative start_time is replaced, while unknown keys stay. The interval of 0 is left alone
    // too: refusing it is the work of check_interval_value.
    EXPECT_EQ(
        normalize_schedule_value(R"({"z":1,"unit":"hours","interval":0,"start_time":-5,"a":[1, 2]})", 7),
        R"({"a":[1,2],"interval":0,"start_time":7,"unit":"hours","z":1})");
    EXPECT_EQ(normalize_schedule_value(R"({"unit":"hours","interval":6,"start_time":"x"})", 7),
              R"({"interval":6,"start_time":7,"unit":"hours"})");
    EXPECT_EQ(normalize_schedule_value(R"({"unit":"hours","interval":6,"start_time":1.5})", 7),
              R"({"interval":6,"start_time":7,"unit":"hours"})");
    // A positive whole start_time is kept, so saving a schedule again does not shift its grid.
    // Without a numeric interval and a unit, or without a JSON object, nothing is anchored.
    for (const char* unchanged :
         {R"({"unit":"hours","interval":6,"start_time":50})", "{}", "", R"({"expression":"@daily"})",
          R"({"interval":"6","unit":"hours"})", R"({"interval":6})", "[1]", "not json"})
        EXPECT_EQ(normalize_schedule_value(unchanged, 7), std::nullopt) << unchanged;

    EXPECT_EQ(check_interval_value(R"({"interval":0,"unit":"hours"})").error(),
              "Interval must be at least 1");
    // A fraction below one gets the same refusal as zero.
    EXPECT_EQ(check_interval_value(R"({"interval":0.5,"unit":"hours"})").error(),
              "Interval must be at least 1");
    EXPECT_TRUE(check_interval_value(R"({"interval":1,"unit":"hours"})").ok());
    EXPECT_TRUE(check_interval_value("not json").ok());  // stored as sent; it simply never runs
}

// The scheduler's tick keeps each next run until it comes: at every moment the kept run is the one
// computed afresh, across a clock change, and it is computed again only when its run has come, the
// schedule changed or the clock went back.
TEST_F(NextRun, AKeptNextRunIsTheOneComputedAfresh) {
    using T = ScheduleType;
    // Local midnight four days before the change, so the eight days walked below take in the
    // repeated hour, which the 02:30 and 02:15 schedules fall into.
    const std::int64_t start = local(2025, 10, 22);  // the clocks go back on the 26th
    // The timings hold views of these texts.
    const std::string interval =
        R"({"interval":5,"unit":"hours","start_time":)" + std::to_string(start + 1234) + "}";
    // The other texts are literals and live as long as the program. The interval text is built at
    // run time and needs the named string above, or its view would point at a destroyed temporary.
    const std::vector<ScheduleTiming> timings = {
        {T::Weekly, "", "02:30", kEveryDay, "", ""},
        {T::Daily, "{}", "04:00", kNoDays, "", ""},
        {T::Interval, interval, "", kNoDays, "", ""},
        {T::Cron, R"({"expression":"15 2 * * *"})", "", kNoDays, "", ""},
    };
    for (const auto& t : timings) {
        // A new memo for each schedule, so that no run kept for the previous one is carried over.
        NextRunMemo memo;
        int computed = 0;
        // Steps of 431 seconds make about 1600 ticks in eight days and land at shifting offsets
        // within the hour, not just on round times.
        for (std::int64_t now = start; now < start + 8 * 86400; now += 7 * 60 + 11) {
            const auto before = memo.computed_at;
            const auto kept = memoized_next_run(memo, t, next_run_basis(t, "Europe/Berlin"), now);
            // A changed computed_at is the sign of a fresh computation. It can't miss one, because
            // now is different at each tick.
            computed += memo.computed_at != before;
            ASSERT_EQ(kept, calculate_next_schedule_time(t, now)) << t.schedule_value << " at " << now;
        }
        // The three daily-running schedules come due eight times in the window. Fewer computations
        // would mean that a past run was kept.
        EXPECT_GE(computed, 8) << t.schedule_value;
        // The five-hour interval runs most often, about 192 / 5 = 38 times in the 192 hours. The
        // bound of 50 leaves some room but is far below the number of ticks.
        EXPECT_LE(computed, 8 * 6 + 2) << t.schedule_value;  // about once a run, not once a tick
    }
    const ScheduleTiming daily = timings[1];
    NextRunMemo memo;
    // The zone name given to next_run_basis only goes into the key; the run itself is still worked
    // out in the fixture's zone.
    ASSERT_EQ(memoized_next_run(memo, daily, next_run_basis(daily, "Z"), start), local(2025, 10, 22, 4));
    ScheduleTiming later = daily;
    later.time_of_day = "05:00";
    // One minute on, the kept 04:00 run is still ahead, so nothing but the changed basis can bring
    // the new time to light.
    EXPECT_EQ(memoized_next_run(memo, later, next_run_basis(later, "Z"), start + 60), local(2025, 10, 22, 5));
    // Zone names are compared as text: another name gives another basis even where both mean the
    // same clock.
    EXPECT_NE(next_run_basis(daily, "Z"), next_run_basis(daily, "UTC"));
    // A clock set back a day finds that day's run.
    EXPECT_EQ(memoized_next_run(memo, later, next_run_basis(later, "Z"), start - 86400),
              local(2025, 10, 21, 5));
}

// A list computes every row's next run through one memo of the zone's answers; each must be the run
// computed alone, in zones either side of the equator and without changes, in the weeks around
// their clock changes.
TEST(NextRunInABatch, EachRowIsTheRunComputedAlone) {
    using T = ScheduleType;
    // Weekly and daily schedules, several sharing a time of day, so that later rows can meet
    // answers the memo already holds. 00:00 and 23:59 sit at the edges of a day, 01:30 and 02:30
    // near the clock changes.
    const std::vector<ScheduleTiming> timings = {
        {T::Weekly, "", "02:30", kSunday, "", ""},
        {T::Weekly, "", "02:30", kEveryDay, "", ""},
        {T::Weekly, "", "04:00", kMonday, "", ""},
        {T::Weekly, "", "00:00", kEveryDay, "", ""},
        {T::Weekly, "", "23:59", kSunday, "", ""},
        {T::Daily, "{}", "02:30", kNoDays, "", ""},
        {T::Daily, R"({"time":"01:30"})", "", kNoDays, "", ""},
    };
    struct Zone {
        std::string tz;
        int year;
        unsigned month, day;  // a week before a clock change
    };
    // The zones are POSIX rules: M3.2.0 is the second Sunday of March, 9 March in 2025, so that
    // row starts on the 2nd. Week 5 means the last one, which makes M9.5.0 28 September. UTC0 has
    // no change and serves as the plain case.
    const std::vector<Zone> zones = {
        {testing::berlin_zone(), 2025, 3, 23},         {testing::berlin_zone(), 2025, 10, 19},
        {"EST5EDT,M3.2.0,M11.1.0", 2025, 3, 2},        {"EST5EDT,M3.2.0,M11.1.0", 2025, 10, 26},
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", 2025, 3, 30}, {"AEST-10AEDT,M10.1.0,M4.1.0/3", 2025, 9, 28},
        {"NZST-12NZDT,M9.5.0,M4.1.0/3", 2025, 9, 21},  {"UTC0", 2025, 6, 1},
    };
    for (const auto& z : zones) {
        // Lives for one pass of the loop. It has to come before the calls below, which read the
        // zone in force.
        testing::InZone in(z.tz);
        const std::int64_t start = testing::utc(z.year, z.month, z.day);
        // Steps of 11825 seconds give 103 moments in two weeks, at changing hours and minutes, on
        // both sides of the change.
        for (std::int64_t now = start; now < start + 14 * 86400; now += 3 * 3600 + 17 * 60 + 5) {
            // One memo per moment and zone, shared by the seven timings below as a list shares it
            // among its rows. It must not outlive the zone, whose answers it keeps.
            platform::LocalTimeMemo memo;
            for (const auto& t : timings)
                ASSERT_EQ(calculate_next_schedule_time(t, now, memo), calculate_next_schedule_time(t, now))
                    << z.tz << " at " << now << ": " << t.time_of_day << t.schedule_value;
            const platform::LocalDateTime reading = platform::to_local(now);
            // Asked after the batch, so the memo may answer from what the rows left in it.
            EXPECT_EQ(memo.local(now), reading);
            // Half past the first four hours of the day covers the hours in which these zones skip
            // or repeat a reading.
            for (int hour : {0, 1, 2, 3}) {
                const platform::LocalDateTime at{reading.year, reading.month, reading.day, hour, 30, 0};
                const auto fresh = platform::local_instants(at);
                const auto kept = memo.instants(at);
                EXPECT_EQ(std::tie(kept.count, kept.first, kept.second, kept.past_change),
                          std::tie(fresh.count, fresh.first, fresh.second, fresh.past_change))
                    << z.tz << " " << at.year << "-" << at.month << "-" << at.day << " " << hour << ":30";
            }
        }
    }
}

}  // namespace
}  // namespace vam
