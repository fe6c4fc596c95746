// The next run of a scheduled RCON command, as the rows' writers and the scheduler loop compute
// it: one table of schedules in a zone with daylight-saving changes, the failures each caller
// words its own way, and the scheduler's trace of a cron computation.
#include <gtest/gtest.h>

#include <string>

#include "../support/time_zone.hpp"
#include "database/rcon_manager.hpp"
#include "platform/local_time.hpp"

namespace vam {
namespace {

using database::NextRunCaller;
using testing::InZone;
using testing::local;

class RconNextRun : public ::testing::Test {
  protected:
    InZone zone{testing::berlin_zone()};
    // Wednesday 25 March 2026, 10:00 CET: the clocks go forward on Sunday the 29th.
    const std::int64_t now = local(2026, 3, 25, 10, 0);

    // The result of both callers, which must agree on every success.
    std::int64_t both(const std::string& type, const std::string& value, std::int64_t at) {
        auto storage = database::next_run_of_schedule(type, value, at, NextRunCaller::Storage);
        ::testing::internal::CaptureStdout();
        auto scheduler = database::next_run_of_schedule(type, value, at, NextRunCaller::Scheduler);
        (void)::testing::internal::GetCapturedStdout();
        EXPECT_TRUE(storage.ok()) << value << ": " << storage.error();
        EXPECT_TRUE(scheduler.ok()) << value << ": " << scheduler.error();
        if (!storage.ok() || !scheduler.ok()) return -1;
        EXPECT_EQ(*storage, *scheduler) << value;
        return *storage;
    }
    std::string storage_error(const std::string& type, const std::string& value) {
        auto r = database::calculate_next_run(type, value, now);
        EXPECT_FALSE(r.ok()) << value;
        return r.ok() ? std::string() : r.error();
    }
    std::string scheduler_error(const std::string& type, const std::string& value, std::int64_t at = 0) {
        ::testing::internal::CaptureStdout();
        auto r = database::next_run_of_schedule(type, value, at ? at : now, NextRunCaller::Scheduler);
        (void)::testing::internal::GetCapturedStdout();
        EXPECT_FALSE(r.ok()) << value;
        return r.ok() ? std::string() : r.error();
    }
};

TEST_F(RconNextRun, CronReadsTheDayOfWeekAsWritten) {
    struct Case {
        const char* expression;
        std::int64_t expected;
    } cases[] = {
        {"30 6 * * 0", local(2026, 3, 29, 6, 30)},        // 0 is Sunday, also on the day the clocks change
        {"0 0 * * */2", local(2026, 3, 26, 0, 0)},        // Sunday, Tuesday, Thursday, Saturday
        {"0 0 12 * * 7", local(2026, 3, 29, 12, 0)},      // 7 is Sunday too
        {"0 0 12 * * 1 2030", local(2030, 1, 7, 12, 0)},  // Monday 7 January 2030
        {"@daily", local(2026, 3, 26, 0, 0)},
        {"  0 0  12 * * MON-FRI ", local(2026, 3, 25, 12, 0)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(both("cron", Json{{"expression", c.expression}}.dump(), now), c.expected) << c.expression;
    // A step of two from Sunday: the 28th is a Saturday, the 29th a Sunday.
    EXPECT_EQ(both("cron", R"({"expression":"0 0 * * */2"})", local(2026, 3, 28, 0, 0)),
              local(2026, 3, 29, 0, 0));
}

TEST_F(RconNextRun, DailyFollowsTheClockChanges) {
    EXPECT_EQ(both("daily", R"({"time":"10:00"})", now), local(2026, 3, 26, 10, 0));  // now exactly: tomorrow
    EXPECT_EQ(both("daily", R"({"time":"10:00"})", now - 1), now);  // a second before: today
    // 02:30 does not exist on 29 March: that day is passed over.
    EXPECT_EQ(both("daily", R"({"time":"02:30"})", local(2026, 3, 28, 12, 0)), local(2026, 3, 30, 2, 30));
    // 02:30 happens twice on 25 October: the first one.
    const auto repeated = platform::local_instants({2026, 10, 25, 2, 30, 0});
    ASSERT_EQ(repeated.count, 2);
    EXPECT_EQ(both("daily", R"({"time":"02:30"})", local(2026, 10, 24, 12, 0)), repeated.first);
    EXPECT_EQ(both("daily", R"({"time":"2:05"})", now), local(2026, 3, 26, 2, 5));
}

TEST_F(RconNextRun, IntervalsAndOneTimes) {
    EXPECT_EQ(both("interval", R"({"interval":2,"unit":"hours"})", now), now + 7200);
    EXPECT_EQ(both("interval", R"({"interval":30})", now), now + 1800);
    EXPECT_EQ(both("interval", R"({"interval":30,"unit":5})", now), now + 1800);
    EXPECT_EQ(both("interval", R"({"interval":1,"unit":"days"})", now), now + 86400);
    // A time in the past is taken as it is (the loop runs it at its next pass).
    EXPECT_EQ(both("one_time", R"({"datetime":"2026-12-24T18:00"})", now), local(2026, 12, 24, 18, 0));
    EXPECT_EQ(both("one_time", R"({"datetime":"2020-01-01T00:00"})", now), local(2020, 1, 1, 0, 0));
}

TEST_F(RconNextRun, StorageCarriesEveryFailureAsAColumnTypeError) {
    const std::string prefix = "Invalid column type Text at index: 0, name: ";
    struct Case {
        const char* type;
        const char* value;
        std::string message;
    } cases[] = {
        {"interval", R"({"interval":30,"unit":"Minutes"})", "Unknown interval unit: Minutes"},
        {"interval", R"({"interval":0})", "Interval must be at least 1"},
        {"interval", R"({"interval":-5,"unit":"hours"})", "Interval must be at least 1"},
        {"interval", R"({"interval":1.5})", "Missing interval value"},
        {"interval", R"({"interval":30.0})", "Missing interval value"},
        {"interval", R"({"interval":"30"})", "Missing interval value"},
        {"interval", R"({"interval":9223372036854775808})", "Missing interval value"},
        {"interval", R"({"interval":9223372036854775807,"unit":"days"})", "Interval is too large"},
        {"daily", "{}", "Missing time in daily schedule"},
        {"daily", "[]", "Missing time in daily schedule"},
        {"daily", "null", "Missing time in daily schedule"},
        {"daily", R"({"time":"24:00"})", "Invalid time format"},
        {"daily", R"({"time":"12:00:30"})", "Invalid time format"},
        {"one_time", R"({"datetime":"2026-02-30T10:00"})", "Invalid datetime format"},
        {"one_time", R"({"datetime":"2026-03-29T02:30"})", "Invalid local datetime"},  // skipped
        {"one_time", R"({})", "Missing datetime in one_time schedule"},
        {"cron", R"({"expression":5})", "Missing cron expression"},
        {"cron", R"({"expression":"0 0 12 * * 1 2020"})", "Unable to calculate next cron execution time"},
    };
    for (const auto& c : cases) EXPECT_EQ(storage_error(c.type, c.value), prefix + c.message) << c.value;

    const std::string bad = storage_error("cron", R"({"expression":"61 * * * *"})");
    EXPECT_EQ(bad.rfind(prefix + "Invalid cron expression '61 * * * *': ", 0), 0u) << bad;
    EXPECT_NE(
        bad.find(
            ". Try format 'sec min hour day month weekday' or '0 61 * * * *' for standard crontab format."),
        std::string::npos)
        << bad;
    EXPECT_EQ(storage_error("startup", "not json").rfind(prefix + "Invalid JSON: ", 0), 0u);
    EXPECT_EQ(*database::calculate_next_run("startup", R"({"grace_period_seconds":5})", now), 0);
    EXPECT_EQ(*database::calculate_next_run("shutdown", "null", now), 0);
    EXPECT_EQ(*database::calculate_next_run("weekly", "{}", now), now);
}

TEST_F(RconNextRun, SchedulerWordsItsOwnFailures) {
    EXPECT_EQ(scheduler_error("interval", R"({"interval":30,"unit":"Minutes"})"),
              "Unknown interval unit: Minutes");
    EXPECT_EQ(scheduler_error("interval", R"({"interval":0})"), "Interval must be at least 1");
    EXPECT_EQ(scheduler_error("daily", R"({"time":"24:00"})"),
              "Invalid time format: the hour 24 is out of range");
    EXPECT_EQ(scheduler_error("one_time", R"({"datetime":"2026-02-30T10:00"})")
                  .rfind("Invalid datetime format: ", 0),
              0u);
    EXPECT_EQ(scheduler_error("daily", "{").rfind("Invalid schedule value JSON: ", 0), 0u);
    EXPECT_EQ(scheduler_error("startup", "{}"), "Unknown schedule type: startup");
    EXPECT_EQ(scheduler_error("shutdown", "{}"), "Unknown schedule type: shutdown");
    EXPECT_EQ(scheduler_error("Daily", R"({"time":"10:00"})"), "Unknown schedule type: Daily");
    EXPECT_EQ(scheduler_error("daily", R"({"time":"10:00"})", std::int64_t{1} << 60),
              "Invalid current timestamp");
}

// The standard output carries information for the operator, not the engine's working steps.
TEST_F(RconNextRun, CronWorkTracesNothingOnStandardOutput) {
    ::testing::internal::CaptureStdout();
    auto five = database::next_run_of_schedule("cron", R"({"expression":"30 6 * * 0"})", now,
                                               NextRunCaller::Scheduler);
    (void)database::next_run_of_schedule("cron", R"({"expression":"0 0 12 * * 7"})", now,
                                         NextRunCaller::Scheduler);
    (void)database::next_run_of_schedule("cron", R"({"expression":"@daily"})", now, NextRunCaller::Scheduler);
    (void)database::calculate_next_run("cron", R"({"expression":"30 6 * * 0"})", now);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(five.ok()) << five.error();
}

}  // namespace
}  // namespace vam
