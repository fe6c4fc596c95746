#include <gtest/gtest.h>

#include <regex>

#include "shutdown_fixture.hpp"

namespace vam::testing {
namespace {

// The one countdown on the real clock: a minute with players online, progress every second.
TEST_F(ShutdownFixture, OneMinuteCountdownOnTheRealClock) {
    install_peers();
    store_settings(1, true, {100, 50, 25});
    auto& s = add_server("realtime");
    start(s);
    auto started = std::chrono::steady_clock::now();
    auto id = begin(s, false, "weekly restart");
    ASSERT_TRUE(
        eventually([&] { return !event_texts("shutdown_complete").empty(); }, std::chrono::seconds(120)));
    auto took = std::chrono::steady_clock::now() - started;
    EXPECT_GE(took, std::chrono::seconds(59));

    auto commands = in_game(*s.fake);
    // Each warning names the seconds left when its tick came: on a loaded machine a tick can come
    // a few seconds late (see the ticks below).
    const std::vector<std::string> patterns = {
        R"(ServerChat Down in 1 minute\.\nReason: weekly restart)",
        R"(ServerChat Down in (30|2[4-9]) seconds\.\nReason: weekly restart)",
        R"(ServerChat Down in 1[0-5] seconds\.\nReason: weekly restart)",
        R"(ServerChat Now: (10|[4-9]) seconds Reason: weekly restart)",
        R"(ServerChat Saving the world \{time\})",
        "SaveWorld",
        "DoExit",
    };
    expect_commands(commands, patterns);
    // The player checks (every 30 s) found the player, so the minute ran out in full.
    auto checks = count_of(s.fake->commands(), "ListPlayers");
    EXPECT_GE(checks, 1);
    EXPECT_LE(checks, 2);
    auto ticks = events("shutdown_progress");
    // One a second; a loaded machine stretches a tick's process scan past its second now and then,
    // and the countdown then reports from the clock, so fewer ticks still end on time.
    EXPECT_GE(ticks.size(), 40u);
    EXPECT_LE(ticks.size(), 70u);
    EXPECT_EQ(session(id)->shutdown_status, sm::ShutdownStatus::Completed);
}

}  // namespace
}  // namespace vam::testing
