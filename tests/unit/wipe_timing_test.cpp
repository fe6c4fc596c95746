// When a wipe schedule runs next, in Central European time: each case gives the moment it is asked
// at, the schedule, and the answer as a local RFC 3339 time or the start of the refusal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/time_zone.hpp"
#include "platform/local_time.hpp"
#include "services/server_wipe_scheduler_service/timing.hpp"
#include "utils/time.hpp"

namespace vam::test {
namespace {

// Runs a table of wipe schedules through the next-run calculation and compares each answer as
// text. Every row carries its own present moment, so the results do not depend on the machine's
// clock, and the process zone is switched to Berlin for the length of the test. Answers and
// refusals are folded into one string, which lets a single table hold both. Refusals are matched
// by their beginning only.
struct WipeTimingCase {
    const char* now;  // local, with its offset
    const char* type;
    const char* value;
    std::string expected;  // a local time with its offset, or "ERR " and the start of the refusal
};

// A winter-time moment, so it has the offset +01:00. Answers after the change on 31 March carry
// +02:00.
constexpr const char* kThursday = "2030-03-14T10:00:00+01:00";

// The offset is looked up for the moment being printed, not for the present, so a run on 1 May
// shows +02:00 even when asked for in March.
std::string wipe_local_text(std::int64_t t) {
    return format_rfc3339(t, 0, platform::utc_offset_minutes(t));
}

TEST(WipeTiming, NextRunOfEveryKindOfSchedule) {
    // Has to come before the first calculation, and the object has to live to the end of the test,
    // because both the schedules and wipe_local_text read the local zone.
    testing::InZone zone(testing::berlin_zone());
    // Rules the rows pin down: an interval without a unit counts minutes, so 90 turns 10:00 into
    // 11:30. The number must be a JSON integer, so 2.0 and "7" count as missing. A daily time
    // equal to now moves to the next day. Cron takes five fields, or six with seconds first, and
    // both 0 and 7 mean Sunday. A one_time moment already past is returned as it is. A local time
    // skipped by the spring change is passed over by cron and refused by one_time; one that occurs
    // twice in autumn means the first, at +02:00.
    const std::vector<WipeTimingCase> cases = {
        {kThursday, "interval", R"({"interval":7,"unit":"days"})", "2030-03-21T10:00:00+01:00"},
        {kThursday, "interval", R"({"interval":90})", "2030-03-14T11:30:00+01:00"},
        {kThursday, "interval", R"({"interval":6,"unit":"hours","extra":1})", "2030-03-14T16:00:00+01:00"},
        {kThursday, "interval", R"({"interval":7,"unit":"weeks"})", "ERR Unknown interval unit: weeks"},
        {kThursday, "interval", R"({"interval":"7"})", "ERR Missing interval value"},
        {kThursday, "interval", R"({"interval":2.0})", "ERR Missing interval value"},
        {kThursday, "interval", R"({"interval":0,"unit":"hours"})", "ERR Interval must be at least 1"},
        {kThursday, "interval", R"({"interval":-5})", "ERR Interval must be at least 1"},
        {kThursday, "interval", R"({"interval":9223372036854775807,"unit":"days"})",
         "ERR Interval is too large"},
        {kThursday, "daily", R"({"time":"10:00"})", "2030-03-15T10:00:00+01:00"},
        {kThursday, "daily", R"({"time":"10:01"})", "2030-03-14T10:01:00+01:00"},
        {kThursday, "daily", R"({"time":"10:00:00"})", "ERR Invalid time format: "},
        {kThursday, "daily", R"({"time":"24:00"})", "ERR Invalid time format: "},
        {kThursday, "daily", R"([])", "ERR Missing time in daily schedule"},
        {kThursday, "cron", R"({"expression":"0 4 * * *"})", "2030-03-15T04:00:00+01:00"},
        {kThursday, "cron", R"({"expression":"30 9 * * 1-5"})", "2030-03-15T09:30:00+01:00"},
        {kThursday, "cron", R"({"expression":"0 0 4 * * 7"})", "2030-03-17T04:00:00+01:00"},
        {kThursday, "cron", R"({"expression":"0 4 * * 0"})", "2030-03-17T04:00:00+01:00"},
        {kThursday, "cron", R"({"expression":"0 0 4 * * 1"})", "2030-03-18T04:00:00+01:00"},
        {kThursday, "cron", R"({"expression":"0 12 * * */2"})", "2030-03-14T12:00:00+01:00"},
        {kThursday, "cron", R"({"expression":"0 4 * *"})", "ERR Invalid cron expression '0 4 * *': "},
        {kThursday, "cron", R"({"expression":"0 0 30 2 *"})",
         "ERR Unable to calculate next cron execution time"},
        {kThursday, "cron", R"({"cron":"0 4 * * *"})", "ERR Missing cron expression"},
        {kThursday, "one_time", R"({"datetime":"2030-03-14T09:00"})", "2030-03-14T09:00:00+01:00"},
        {kThursday, "one_time", R"({"datetime":"2030-05-01T18:00:30"})", "2030-05-01T18:00:30+02:00"},
        {kThursday, "one_time", R"({"datetime":"2030-03-14T08:00:00Z"})", "2030-03-14T09:00:00+01:00"},
        {kThursday, "one_time", R"({"datetime":"2030/03/14 09:00"})",
         "ERR Invalid datetime format '2030/03/14 09:00': "},
        {kThursday, "one_time", R"({"datetime":"2030-02-30T09:00"})",
         "ERR Invalid datetime format '2030-02-30T09:00': "},
        {kThursday, "one_time", R"({})", "ERR Missing datetime in one_time schedule"},
        {kThursday, "Daily", R"({"time":"10:00"})", "ERR Unknown schedule type: Daily"},
        {kThursday, "weekly", "", "ERR Invalid schedule value JSON: "},
        // Clocks go forward from 02:00 to 03:00 on 2030-03-31 and back from 03:00 to 02:00 on 2030-10-27.
        {"2030-03-31T01:00:00+01:00", "daily", R"({"time":"02:30"})", "2030-04-01T02:30:00+02:00"},
        {"2030-03-30T10:00:00+01:00", "daily", R"({"time":"02:30"})", "ERR Invalid local time"},
        {"2030-03-30T10:00:00+01:00", "one_time", R"({"datetime":"2030-03-31T02:30"})",
         "ERR Invalid local datetime"},
        {"2030-03-30T10:00:00+01:00", "cron", R"({"expression":"30 2 * * *"})", "2030-04-01T02:30:00+02:00"},
        {"2030-10-26T10:00:00+02:00", "daily", R"({"time":"02:30"})", "2030-10-27T02:30:00+02:00"},
        {"2030-10-26T10:00:00+02:00", "one_time", R"({"datetime":"2030-10-27T02:30"})",
         "2030-10-27T02:30:00+02:00"},
    };
    for (const auto& c : cases) {
        // The text includes its offset, so it names one exact moment whatever zone is set.
        const auto now = parse_rfc3339(c.now);
        ASSERT_TRUE(now.ok()) << c.now;
        const auto next = wipe_timing::calculate_next_wipe_run(c.type, c.value, now->unix_seconds);
        // The ERR prefix keeps a refusal from being mistaken for a time, and on a mismatch the
        // failure shows the whole reason.
        const std::string got = next.ok() ? wipe_local_text(*next) : "ERR " + next.error();
        // Searching from position 0 finds the prefix only at the very start. For a refusal just
        // the expected length is compared: "ERR Invalid time format: " fixes 25 characters and
        // leaves the parser's detail after them open. An answer shorter than that simply compares
        // unequal.
        if (c.expected.rfind("ERR ", 0) == 0)
            EXPECT_EQ(got.substr(0, c.expected.size()), c.expected)
                << c.type << " " << c.value << ": " << got;
        else
            EXPECT_EQ(got, c.expected) << c.type << " " << c.value;
    }
}

}  // namespace
}  // namespace vam::test
