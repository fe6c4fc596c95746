// When automated backups run next: intervals and their limits, daily local times around the clock
// changes and cron expressions of 5, 6 and 7 fields, under a time zone with daylight saving.
#include <gtest/gtest.h>

#include "../support/time_zone.hpp"
#include "platform/local_time.hpp"
#include "services/automated_backup_service.hpp"

namespace vam {
namespace {

// The one instant of a local reading in the zone in force.
std::int64_t at(int y, unsigned mo, unsigned d, int h, int mi, int s = 0) {
    // A local reading can match no instant (skipped by the clocks), one, or two (repeated). The
    // helper expects exactly one, so a case that needs 02:30 on a change day can't be written with
    // it.
    const auto i = platform::local_instants({y, mo, d, h, mi, s});
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so can't
    // stand in a function that returns one. After a failure the helper still hands back i.first,
    // and the test goes on with it.
    EXPECT_EQ(i.count, 1) << y << "-" << mo << "-" << d << " " << h << ":" << mi;
    return i.first;
}

class BackupScheduleTest : public ::testing::Test {
  protected:
    // Must stay declared before saturday: members are initialised in declaration order, and at()
    // reads the clock of whatever zone is in force at that moment.
    testing::InZone zone{testing::berlin_zone()};
    // Saturday 6 June 2026, 10:00 local time.
    const std::int64_t saturday = at(2026, 6, 6, 10, 0);
};

// Goes through next_backup_time_of with the stored type, its JSON text, the fallback minutes and a
// fixed now. An interval of 90 without a unit counts minutes, 90 * 60 = 5400 seconds, and a unit
// that is not a string (5) counts minutes as well. 9223372036854775808 is one more than a signed
// 64-bit number holds and is refused like a missing value.
TEST_F(BackupScheduleTest, IntervalsCountTheirUnitsAndRefuseWhatNamesNoLaterTime) {
    const std::int64_t now = saturday;
    struct Case {
        const char* type;
        const char* value;
        // Matters for unknown types alone: "weekly" with 30 gives 30 * 60 = 1800 seconds. With 0,
        // or with a count whose seconds would not fit, the result is one hour, 3600. The known
        // types ignore it, as the 90-minute row with 60 stored here shows.
        std::uint64_t fallback_minutes;
        std::optional<std::int64_t> after;  // seconds after now, or the error below
        const char* error;
    } cases[] = {
        {"interval", R"({"interval":90})", 60, 5400, ""},
        {"interval", R"({"interval":2,"unit":"hours"})", 60, 7200, ""},
        {"interval", R"({"interval":1,"unit":"days"})", 60, 86400, ""},
        {"interval", R"({"interval":10,"unit":5})", 60, 600, ""},
        {"interval", R"({"interval":1,"unit":"seconds"})", 60, {}, "Unknown interval unit: seconds"},
        {"interval", R"({"interval":1.5})", 60, {}, "Missing 'interval' in schedule_value"},
        {"interval", R"({"interval":"60"})", 60, {}, "Missing 'interval' in schedule_value"},
        {"interval", R"({"interval":9223372036854775808})", 60, {}, "Missing 'interval' in schedule_value"},
        {"interval", R"({"interval":0})", 60, {}, "Interval must be at least 1"},
        {"interval", R"({"interval":-5})", 60, {}, "Interval must be at least 1"},
        // Seconds past 64 bits never wrap round to an earlier time.
        {"interval",
         R"({"interval":9223372036854775807,"unit":"days"})",
         60,
         {},
         "Missing 'interval' in schedule_value"},
        // A type the evaluator does not know runs on the stored minutes, hourly without any.
        {"Interval", R"({"interval":1})", 60, 3600, ""},
        {"weekly", "{}", 30, 1800, ""},
        {"weekly", "{}", 0, 3600, ""},
        {"weekly", "{}", 18446744073709551615ull, 3600, ""},
        {"daily", "{}", 60, {}, "Missing 'time' in daily schedule"},
        {"cron", R"({"expr":"* * * * *"})", 60, {}, "Missing cron expression"},
    };
    for (const auto& c : cases) {
        auto next = next_backup_time_of(c.type, c.value, c.fallback_minutes, now);
        // An empty optional marks a row that must be refused; its error text is then compared in
        // full.
        if (c.after) {
            // ASSERT, since the next line dereferences the result, which holds no time after a
            // failure.
            ASSERT_TRUE(next.ok()) << c.type << " " << c.value << ": " << next.error();
            EXPECT_EQ(*next - now, *c.after) << c.type << " " << c.value;
        } else {
            ASSERT_FALSE(next.ok()) << c.type << " " << c.value;
            EXPECT_EQ(next.error(), c.error) << c.type << " " << c.value;
        }
    }
    // The value must be JSON whatever the type.
    for (const char* type : {"interval", "Interval"}) {
        // "Interval" is a type that would otherwise fall back to the stored minutes. Its failure
        // here shows that unreadable JSON is refused before that fallback can apply.
        auto bad = next_backup_time_of(type, "not json", 60, now);
        ASSERT_FALSE(bad.ok());
        // rfind with position 0 tests for a prefix. The parser's own wording after it is left
        // open.
        EXPECT_EQ(bad.error().rfind("Invalid schedule value JSON: ", 0), 0u) << bad.error();
    }
}

// The next run is strictly later than now: 03:00 asked at 02:59:59 is today, asked at 03:00:00 it
// is tomorrow. On a day when the reading is skipped or repeated there is no run at all, so 02:30
// asked early on 29 March gives 30 March.
TEST_F(BackupScheduleTest, DailyTimesAreLocalAndAClockChangeDayPassesToTheNext) {
    struct Case {
        const char* time;
        std::int64_t now;
        std::int64_t expected;
    } cases[] = {
        {"03:00", at(2026, 6, 6, 2, 59, 59), at(2026, 6, 6, 3, 0)},
        {"03:00", at(2026, 6, 6, 3, 0), at(2026, 6, 7, 3, 0)},
        {"03:00:30", at(2026, 6, 6, 3, 0), at(2026, 6, 6, 3, 0, 30)},
        {"23:59", at(2026, 12, 31, 23, 59, 30), at(2027, 1, 1, 23, 59)},
        // 02:30 does not exist on 29 March and happens twice on 25 October.
        {"02:30", at(2026, 3, 29, 1, 0), at(2026, 3, 30, 2, 30)},
        {"02:30", at(2026, 10, 25, 0, 0), at(2026, 10, 26, 2, 30)},
    };
    for (const auto& c : cases) {
        // The JSON is glued together as text, which works as long as the times hold no quote or
        // backslash.
        auto next = next_backup_time_of("daily", std::string(R"({"time":")") + c.time + "\"}", 60, c.now);
        ASSERT_TRUE(next.ok()) << c.time << ": " << next.error();
        EXPECT_EQ(*next, c.expected) << c.time << " asked at " << c.now;
    }
    // Hours and minutes out of range, a 12-hour form and one-digit seconds are refused, not
    // rounded or carried over: 03:60 does not become 04:00.
    for (const char* bad : {"25:00", "3:30 pm", "03:60", "", "03:00:5"}) {
        auto next = next_backup_time_of("daily", std::string(R"({"time":")") + bad + "\"}", 60, saturday);
        ASSERT_FALSE(next.ok()) << bad;
        EXPECT_EQ(next.error().rfind("Invalid time format: ", 0), 0u) << next.error();
        // Something must follow the prefix, so that the message also tells what was wrong.
        EXPECT_GT(next.error().size(), std::string("Invalid time format: ").size());
    }
}

// Five fields start at minutes, six put seconds in front, and seven add a year at the end. So "30
// 3 * * 0" and "0 30 3 * * 0" name the same Sunday 03:30, and 1 is Monday: "0 0 12 * * 1 *" asked
// on Saturday 6 June gives Monday the 8th.
TEST_F(BackupScheduleTest, CronDaysOfWeekRunZeroToSevenWithBothEndsSunday) {
    const std::int64_t sunday = at(2026, 6, 7, 3, 30);
    struct Case {
        const char* expression;
        std::int64_t expected;
    } cases[] = {
        {"30 3 * * 0", sunday},
        {"0 30 3 * * 0", sunday},
        {"0 30 3 * * 7", sunday},
        {"0 30 3 * * SUN", sunday},
        {"*/15 * * * *", at(2026, 6, 6, 10, 15)},
        {"0 0 12 * * MON-FRI", at(2026, 6, 8, 12, 0)},
        {"0 0 12 * * 1 *", at(2026, 6, 8, 12, 0)},
        {"@daily", at(2026, 6, 7, 0, 0)},
        // The next time equal to now is not returned.
        {"0 0 10 * * *", at(2026, 6, 7, 10, 0)},
    };
    for (const auto& c : cases) {
        auto next = next_cron_time(c.expression, saturday);
        ASSERT_TRUE(next.ok()) << c.expression << ": " << next.error();
        EXPECT_EQ(*next, c.expected) << c.expression;
    }
    // Every other day of the week: Sunday, Tuesday, Thursday and Saturday.
    std::int64_t t = at(2026, 6, 6, 12, 0);
    // The step over 0-6 picks 0, 2, 4 and 6. The start, Saturday 6 June at noon, matches too but
    // equals now, so the first answer is Sunday the 7th.
    for (unsigned day : {7u, 9u, 11u, 13u}) {
        auto next = next_backup_time_of("cron", R"({"expression":"0 0 12 * * */2"})", 60, t);
        ASSERT_TRUE(next.ok()) << next.error();
        EXPECT_EQ(*next, at(2026, 6, day, 12, 0)) << day;
        // Feeding the answer back as now walks along the schedule. It moves on because a time
        // equal to now is not returned.
        t = *next;
    }
}

// The message quotes the expression as it was given, five fields staying five even though a
// seconds field is also understood. The last row parses well but its year has passed, so it fails
// later, with a message that names no expression.
TEST_F(BackupScheduleTest, CronRefusalsNameTheExpressionAndTheField) {
    struct Case {
        const char* expression;
        const char* error;
    } cases[] = {
        {"60 * * * * *",
         "Invalid cron expression '60 * * * * *': Invalid expression: Seconds must be less than 59. ('60' "
         "specified.)"},
        {"* * 0 * *",
         "Invalid cron expression '* * 0 * *': Invalid expression: Days of Month must be greater than or "
         "equal "
         "to 1. ('0' specified.)"},
        {"* * * * 8",
         "Invalid cron expression '* * * * 8': Invalid expression: Days of Week must be less than 7. ('8' "
         "specified.)"},
        {"* * * foo *",
         "Invalid cron expression '* * * foo *': Invalid expression: 'foo' is not a valid month name."},
        {"* * * * 5-2",
         "Invalid cron expression '* * * * 5-2': Invalid expression: Invalid range for Days of Week: 5-2"},
        {"*/0 * * * *",
         "Invalid cron expression '*/0 * * * *': Invalid expression: range step cannot be zero"},
        {"* * *", "Invalid cron expression '* * *': Invalid expression: Invalid cron expression."},
        {"0 0 0 1 1 * 2000", "Unable to calculate next cron execution time"},
    };
    for (const auto& c : cases) {
        auto next = next_cron_time(c.expression, saturday);
        ASSERT_FALSE(next.ok()) << c.expression;
        EXPECT_EQ(next.error(), c.error);
    }
}

}  // namespace
}  // namespace vam
