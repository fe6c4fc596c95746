// The schedule types that the pages name, one value set each for backups, wipes and scheduled
// commands: every name of a set is one its schedule computes, and a stored name outside the set
// keeps the meaning it has always had (the fields stay text for that).
#include <gtest/gtest.h>

#include <string>

#include "../support/time_zone.hpp"
#include "database/rcon_manager.hpp"
#include "database/server_wipe.hpp"
#include "model/backup_settings.hpp"
#include "model/rcon_manager_tables.hpp"
#include "model/server_wipe.hpp"
#include "services/automated_backup_service.hpp"
#include "services/server_wipe_scheduler_service/timing.hpp"

namespace vam::test {
namespace {

using database::NextRunCaller;

struct TypeCase {
    const char* name;
    const char* value;  // a schedule value of that type that computes
};

// The table lists every name of the set, in its order.
template <class E, std::size_t N>
void expect_every_name(const TypeCase (&cases)[N]) {
    ASSERT_EQ(N, EnumInfo<E>::names().size());
    for (std::size_t i = 0; i < N; ++i) {
        EXPECT_EQ(enum_name(static_cast<E>(i)), cases[i].name);
        EXPECT_EQ(enum_from_name<E>(cases[i].name), static_cast<E>(i));
    }
}

struct ScheduleTypeSets : ::testing::Test {
    testing::InZone zone{testing::berlin_zone()};
    const std::int64_t now = testing::local(2026, 3, 25, 10, 0);
};

TEST_F(ScheduleTypeSets, BackupsComputeEveryTypeAndRunAnyOtherOnTheStoredMinutes) {
    const TypeCase cases[] = {{"interval", R"({"interval":2,"unit":"hours"})"},
                              {"daily", R"({"time":"03:00"})"},
                              {"cron", R"({"expression":"0 3 * * *"})"}};
    expect_every_name<BackupScheduleType>(cases);
    const std::int64_t on_stored_minutes = now + 7 * 60;
    for (const auto& c : cases) {
        auto next = next_backup_time_of(c.name, c.value, 7, now);
        ASSERT_TRUE(next.ok()) << c.name << ": " << next.error();
        EXPECT_NE(*next, on_stored_minutes) << c.name;
    }
    for (const char* other : {"Interval", "weekly", ""})
        EXPECT_EQ(next_backup_time_of(other, R"({"interval":2,"unit":"hours"})", 7, now).value_or(0),
                  on_stored_minutes)
            << other;
}

TEST_F(ScheduleTypeSets, WipesComputeAndNameEveryTypeAndRefuseAnyOther) {
    const TypeCase cases[] = {{"one_time", R"({"datetime":"2026-12-24T18:00:00"})"},
                              {"interval", R"({"interval":7,"unit":"days"})"},
                              {"daily", R"({"time":"03:00"})"},
                              {"cron", R"({"expression":"0 4 * * *"})"}};
    expect_every_name<WipeScheduleType>(cases);
    for (const auto& c : cases) {
        auto next = wipe_timing::calculate_next_wipe_run(c.name, c.value, now);
        EXPECT_TRUE(next.ok()) << c.name << ": " << next.error();
        EXPECT_NE(database::schedule_display_name(c.name), "Wipe") << c.name;
    }
    auto other = wipe_timing::calculate_next_wipe_run("Daily", R"({"time":"03:00"})", now);
    EXPECT_EQ(other.ok() ? "ran" : other.error(), "Unknown schedule type: Daily");
    EXPECT_EQ(database::schedule_display_name("Daily"), "Wipe");
}

TEST_F(ScheduleTypeSets, ScheduledCommandsComputeTheLoopsTypesAndStoreAnyOther) {
    const TypeCase cases[] = {{"one_time", R"({"datetime":"2026-12-24T18:00"})"},
                              {"interval", R"({"interval":30,"unit":"minutes"})"},
                              {"daily", R"({"time":"03:00"})"},
                              {"cron", R"({"expression":"0 0 3 * * *"})"},
                              {"startup", "null"},
                              {"shutdown", R"({"percentage_threshold":50})"}};
    expect_every_name<CommandScheduleType>(cases);
    auto in_loop = [&](const char* type, const char* value) {
        ::testing::internal::CaptureStdout();
        auto r = database::next_run_of_schedule(type, value, now, NextRunCaller::Scheduler);
        (void)::testing::internal::GetCapturedStdout();
        return r.ok() ? std::string("ran") : r.error();
    };
    for (const auto& c : cases) {
        auto stored = database::next_run_of_schedule(c.name, c.value, now, NextRunCaller::Storage);
        ASSERT_TRUE(stored.ok()) << c.name << ": " << stored.error();
        const bool by_the_loop = c.name != std::string("startup") && c.name != std::string("shutdown");
        // Started by a server's start or shutdown, never by the loop: stored without a time.
        EXPECT_EQ(*stored == 0, !by_the_loop) << c.name;
        EXPECT_EQ(in_loop(c.name, c.value),
                  by_the_loop ? "ran" : std::string("Unknown schedule type: ") + c.name);
    }
    // Another type is stored to run at once, and the loop cannot compute it.
    EXPECT_EQ(
        database::next_run_of_schedule("weekly", R"("mondays")", now, NextRunCaller::Storage).value_or(0),
        now);
    EXPECT_EQ(in_loop("weekly", R"("mondays")"), "Unknown schedule type: weekly");
}

}  // namespace
}  // namespace vam::test
