// The shared cron engine: the dialect, its refusals, and the next match in a zone with
// daylight-saving changes.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "../support/time_zone.hpp"
#include "platform/local_time.hpp"
#include "utils/cron.hpp"
#include "utils/time.hpp"

namespace vam {
namespace {

using testing::InZone;
using testing::local;
using testing::utc;

// The zone member is built before each test body and destroyed after it. Neither local() nor the
// platform calls take a zone argument, so the expected values in these tests hold only while
// Berlin is in force.
class Cron : public ::testing::Test {
  protected:
    InZone zone{testing::berlin_zone()};
};

TEST_F(Cron, LocalReadingsAroundTheClockChanges) {
    // 30 March 2025: 02:00 CET jumps to 03:00 CEST; 26 October 2025: 03:00 CEST falls back to 02:00 CET.
    const auto skipped = platform::local_instants({2025, 3, 30, 2, 30, 0});
    // A reading inside the spring gap belongs to no instant, so the count is zero and past_change
    // gives the instant at which the clock resumes.
    EXPECT_EQ(skipped.count, 0);
    EXPECT_EQ(skipped.past_change, utc(2025, 3, 30, 1));  // 03:00 CEST
    const auto repeated = platform::local_instants({2025, 10, 26, 2, 30, 0});
    ASSERT_EQ(repeated.count, 2);
    // The first pass of 02:30 is still summer time, two hours ahead of UTC, which gives 00:30 UTC;
    // the second pass is one hour ahead, which gives 01:30 UTC.
    EXPECT_EQ(repeated.first, utc(2025, 10, 26, 0, 30));
    EXPECT_EQ(repeated.second, utc(2025, 10, 26, 1, 30));
    EXPECT_EQ(repeated.past_change, utc(2025, 10, 26, 2));  // 03:00 CET
    // The way back loses information: 00:30 and 01:30 UTC both read as 02:30 local, so a reading
    // alone cannot tell which pass it came from.
    EXPECT_EQ(platform::to_local(utc(2025, 10, 26, 1, 30)),
              (platform::LocalDateTime{2025, 10, 26, 2, 30, 0}));
    // Midnight on the day of the spring change comes before the jump, so the winter offset of one
    // hour applies and the instant falls at 23:00 UTC on the previous day.
    EXPECT_EQ(platform::local_midnight(2025, 3, 30), utc(2025, 3, 29, 23));
}

struct NextCase {
    const char* expression;
    // Exclusive bound: a schedule that matches exactly here must give its following match.
    std::int64_t after;
    // Empty when the schedule has no later match, either because its years have run out or because
    // the date does not exist, such as 30 February.
    std::optional<std::int64_t> expected;
};

TEST_F(Cron, NextMatchStrictlyAfterAnInstant) {
    const std::int64_t friday_5 = local(2025, 6, 6, 5);  // a Friday
    const std::vector<NextCase> cases = {
        // Five fields get second 0; days of week 0-7 with 0 and 7 Sunday, for every field count.
        {"0 4 * * 1-5", friday_5, local(2025, 6, 9, 4)},
        {"30 3 * * 0", friday_5, local(2025, 6, 8, 3, 30)},
        {"0 30 3 * * 7", friday_5, local(2025, 6, 8, 3, 30)},
        {"0 30 3 * * 0", friday_5, local(2025, 6, 8, 3, 30)},
        {"0 30 3 * * 6-7 2025", friday_5, local(2025, 6, 7, 3, 30)},
        {"0 0 12 * * MON-FRI", local(2025, 6, 7, 13), local(2025, 6, 9, 12)},
        {"0 0 9 * JAN,jul sunday", friday_5, local(2025, 7, 6, 9)},
        {"*/15 * * * *", local(2025, 6, 6, 5, 7, 30), local(2025, 6, 6, 5, 15)},
        {"15-45/10 * * * * ?", local(2025, 6, 6, 5, 0, 45), local(2025, 6, 6, 5, 1, 15)},
        {"0 0 4 * * *", local(2025, 6, 6, 4), local(2025, 6, 7, 4)},  // a match at `after` is not taken
        // Both day fields restricted: either one matches (the 1st, or a Monday).
        {"0 0 12 1 * 1", local(2025, 6, 2, 13), local(2025, 6, 9, 12)},
        {"0 0 12 1 * 1", local(2025, 6, 30, 13), local(2025, 7, 1, 12)},
        // A step on the day of month with a weekday: both must match (odd days that are Mondays).
        {"0 0 12 */2 * 1", local(2025, 6, 2, 13), local(2025, 6, 9, 12)},
        {"0 0 12 */2 * 1", local(2025, 6, 9, 13), local(2025, 6, 23, 12)},
        {"@yearly", friday_5, local(2026, 1, 1)},
        {"@monthly", friday_5, local(2025, 7, 1)},
        {"@weekly", friday_5, local(2025, 6, 8)},
        {"@daily", friday_5, local(2025, 6, 7)},
        {"@HOURLY", friday_5, local(2025, 6, 6, 6)},
        {"0 0 0 29 2 *", friday_5, local(2028, 2, 29)},
        {"0 0 0 29 2 * 2097-2100", friday_5, std::nullopt},  // 2100 is no leap year
        {"0 0 0 30 2 *", friday_5, std::nullopt},
        {"0 0 0 1 1 * 2030", friday_5, local(2030, 1, 1)},
        {"0 0 0 1 1 * 2000", friday_5, std::nullopt},
        // Spring forward: 02:00-02:59 does not exist on 30 March 2025.
        {"0 30 2 * * *", local(2025, 3, 29, 12), local(2025, 3, 31, 2, 30)},
        {"0 0 * * * *", local(2025, 3, 30, 1, 30), utc(2025, 3, 30, 1)},
        {"* * 2 * * *", local(2025, 3, 30, 1, 59, 59), local(2025, 3, 31, 2)},
        // Fall back: 02:00-02:59 happens twice on 26 October 2025 and matches at its first pass.
        {"0 30 2 * * *", local(2025, 10, 26), utc(2025, 10, 26, 0, 30)},
        {"0 30 2 * * *", utc(2025, 10, 26, 0, 30), local(2025, 10, 27, 2, 30)},
        {"0 */30 * * * *", utc(2025, 10, 26, 0, 45), utc(2025, 10, 26, 2)},
        {"* * * * * *", utc(2025, 10, 26, 1, 10), utc(2025, 10, 26, 2)},
        {"0 59 2 * * *", utc(2025, 10, 26, 0, 58), utc(2025, 10, 26, 0, 59)},
    };
    for (const auto& c : cases) {
        auto parsed = cron::parse_schedule(c.expression);
        // The assertion must stop the test here, because the next check reads through the parsed
        // result.
        ASSERT_TRUE(parsed.ok()) << c.expression << ": " << parsed.error();
        EXPECT_EQ(parsed->next_after(c.after), c.expected) << c.expression << " after " << c.after;
        // The one-call form, which takes the expression as text, must agree with the schedule that
        // was parsed beforehand.
        EXPECT_EQ(cron::next_after(c.expression, c.after), c.expected) << c.expression;
    }
}

TEST_F(Cron, ReadingsWithoutClockChanges) {
    auto s = cron::parse_schedule("0 0 0 31 * *");
    ASSERT_TRUE(s.ok());
    // April has 30 days, so a schedule for the 31st passes over the whole month.
    EXPECT_EQ(s->next_reading({2025, 4, 1, 0, 0, 0}), (platform::LocalDateTime{2025, 5, 31, 0, 0, 0}));
    auto every_second = cron::parse_schedule("* * * * * *");
    ASSERT_TRUE(every_second.ok());
    // Unlike next_after, next_reading accepts its own starting point: a reading that already
    // matches comes back unchanged, even in the last second of a year.
    EXPECT_EQ(every_second->next_reading({2025, 12, 31, 23, 59, 59}),
              (platform::LocalDateTime{2025, 12, 31, 23, 59, 59}));
}

struct Refused {
    const char* expression;
    cron::CronError::Kind kind;
    // Empty when the expression is refused as a whole, for a wrong field count, empty text or an
    // unknown shortcut; value then holds the complete expression.
    std::optional<cron::Field> field;
    const char* value;
};

TEST_F(Cron, RefusalsNameTheFieldAndTheValue) {
    using K = cron::CronError::Kind;
    using F = cron::Field;
    const std::vector<Refused> cases = {
        {"60 * * * * *", K::AboveMaximum, F::Seconds, "60"},
        {"*/0 * * * *", K::ZeroStep, F::Minutes, "*/0"},
        {"0 0 24 * * *", K::AboveMaximum, F::Hours, "24"},
        {"0 0 5-2 * * *", K::InvertedRange, F::Hours, "5-2"},
        {"0 0 foo * * *", K::NamesNotAllowed, F::Hours, "foo"},
        {"0 0 0 0 * *", K::BelowMinimum, F::DaysOfMonth, "0"},
        {"0 0 0 * FOO *", K::UnknownName, F::Months, "FOO"},
        {"0 0 0 * * 8", K::AboveMaximum, F::DaysOfWeek, "8"},
        {"0 0 0 * * FRI-MON", K::InvertedRange, F::DaysOfWeek, "FRI-MON"},
        {"0 0 0 * * 1,,2", K::Syntax, F::DaysOfWeek, "1,,2"},
        {"0 0 0 * * 1-2-3", K::Syntax, F::DaysOfWeek, "1-2-3"},
        {"0 0 0 * * 1/x", K::Syntax, F::DaysOfWeek, "1/x"},
        {"0 0 0 1 1 * 1969", K::BelowMinimum, F::Years, "1969"},
        {"0 0 0 1 1 * 99999999999999999999", K::AboveMaximum, F::Years, "99999999999999999999"},
        {"1 2 3", K::Syntax, std::nullopt, "1 2 3"},
        {"", K::Syntax, std::nullopt, ""},
        {"@fortnightly", K::Syntax, std::nullopt, "@fortnightly"},
    };
    for (const auto& c : cases) {
        const auto r = cron::parse(c.expression);
        ASSERT_FALSE(r.schedule.has_value()) << c.expression;
        EXPECT_EQ(r.error.kind, c.kind) << c.expression;
        EXPECT_EQ(r.error.field, c.field) << c.expression;
        EXPECT_EQ(r.error.value, c.value) << c.expression;
        // A refused expression gives the same empty result as a schedule without a further match,
        // so a caller that needs to tell them apart has to parse first.
        EXPECT_EQ(cron::next_after(c.expression, 0), std::nullopt);
    }
    // parse_schedule turns the structured error into one sentence: a field error starts with the
    // field's display name, while an error without a field quotes the whole expression.
    EXPECT_EQ(cron::parse_schedule("60 * * * * *").error(), "Seconds: value '60' is above 59");
    EXPECT_EQ(cron::parse_schedule("0 0 0 * * 1,,2").error(), "Days of Week: '1,,2' is not a valid field");
    EXPECT_EQ(cron::parse_schedule("1 2 3").error(),
              "Invalid cron expression '1 2 3': expected 5, 6 or 7 fields or a shortcut");
    EXPECT_EQ(cron::field_name(cron::Field::DaysOfMonth), "Days of Month");
}

// The pages check expressions and list their next runs with a library of their own; the case file
// that their tests read holds what this engine must agree with.
TEST(CronCases, EngineAgreesWithThePagesCaseFile) {
    std::ifstream in(std::string(VAM_SOURCE_DIR) + "/tests/data/cron_cases.json");
    ASSERT_TRUE(in) << "tests/data/cron_cases.json";
    const auto file = nlohmann::json::parse(in);
    // The zone comes from the case file, and the object must outlive the loop because every run
    // below is computed in it.
    InZone zone{file.at("zone").get<std::string>()};
    for (const auto& c : file.at("cases")) {
        const auto expression = c.at("expression").get<std::string>();
        // engine_valid overrides valid where a case sets it. The fallback argument is evaluated
        // either way, so each case needs a "valid" entry even when the override is present.
        const bool valid = c.value("engine_valid", c.at("valid").get<bool>());
        EXPECT_EQ(cron::parse(expression).schedule.has_value(), valid) << expression;
        // A case without runs checks only whether the expression is accepted.
        if (!c.contains("runs")) continue;
        std::vector<std::int64_t> runs;
        std::int64_t after = c.value("from", file.at("from").get<std::int64_t>());
        // Each match becomes the next exclusive bound, so the list moves forward without repeats.
        // It stops at five, or earlier when the schedule is exhausted, so a shorter expected list
        // also proves that nothing follows.
        while (runs.size() < 5) {
            const auto next = cron::next_after(expression, after);
            if (!next) break;
            runs.push_back(*next);
            after = *next;
        }
        EXPECT_EQ(runs, c.at("runs").get<std::vector<std::int64_t>>()) << expression;
    }
}

}  // namespace
}  // namespace vam
