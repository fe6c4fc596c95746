// Scheduled commands of the type "shutdown" in real graceful shutdown countdowns of fake game
// servers, with the real scheduler service behind the countdown: at their point of the countdown,
// once per session, and at the early end of an empty server's countdown.
#include <gtest/gtest.h>

#include <regex>

#include "commands/rcon_manager_commands.hpp"
#include "services/rcon_scheduler_service/rcon_scheduler_service.hpp"
#include "shutdown_fixture.hpp"

namespace vam::testing {
namespace {

class RconSchedulerCountdown : public ShutdownFixture {
  protected:
    void SetUp() override {
        ShutdownFixture::SetUp();
        install_peers();
        auto scheduler = commands::make_rcon_scheduler_service(app, state->get<database::DatabaseManager>(),
                                                               *state->get<MarkerManager>());
        state->manage<RconSchedulerService>(scheduler);
    }

    std::int64_t add_shutdown_row(const std::string& command, const std::string& value) {
        exec(
            "INSERT INTO rcon_scheduled_commands (command, schedule_type, schedule_value, created_at, "
            "next_run_at) VALUES ('" +
            command + "', 'shutdown', '" + value + "', 1, 0)");
        return std::stoll(sql("SELECT MAX(id) FROM rcon_scheduled_commands"));
    }
    Json tracking(std::int64_t id) {
        return *json_parse_value(
            sql("SELECT shutdown_tracking FROM rcon_scheduled_commands WHERE id = " + std::to_string(id)));
    }
    static std::ptrdiff_t index_of(const std::vector<std::string>& commands, const std::string& c) {
        return std::find(commands.begin(), commands.end(), c) - commands.begin();
    }
};

// A minute's countdown on a clock six times faster: the command at half time, right before that
// point's warning, once; the next countdown of the server is a new session and runs it again.
TEST_F(RconSchedulerCountdown, AHalfwayCommandRunsOncePerCountdownAtItsPoint) {
    use_timing(fast_timing(6));
    store_settings(1, false, {100, 50, 25});
    const auto row = add_shutdown_row("Broadcast halfway",
                                      R"({"percentage_threshold":50,"execute_on_early_termination":false})");
    auto& s = add_server("halfway");
    start(s);

    for (std::size_t countdown = 1; countdown <= 2; ++countdown) {
        if (countdown == 2) start(s);
        const auto id = begin(s);
        EXPECT_TRUE(std::regex_match(id, std::regex(s.uuid + R"(_\d+)"))) << id;
        ASSERT_TRUE(eventually([&] { return event_texts("shutdown_complete").size() == countdown; },
                               std::chrono::seconds(120)));
        const auto commands = in_game(*s.fake);
        EXPECT_EQ(count_of(commands, "Broadcast halfway"), static_cast<long>(countdown))
            << ::testing::PrintToString(commands);
        // Its tick is the one that sends the 50 % warning, and it goes before that warning.
        const auto last = std::find(commands.rbegin(), commands.rend(), "Broadcast halfway");
        ASSERT_NE(last, commands.rend());
        ASSERT_NE(last, commands.rbegin());
        EXPECT_TRUE(std::regex_match(*std::prev(last),
                                     std::regex(R"(ServerChat Down in \d+ seconds\.\nReason: patch day)")))
            << ::testing::PrintToString(commands);
        const Json record = tracking(row)[s.uuid];
        EXPECT_EQ(record["session_id"], id);
        EXPECT_TRUE(record["executed_at"].is_number_integer());
    }
}

// Two empty servers counting down at once, with the player check on: at the early end the rows
// meant for it (the flag on or missing) run on each, the other only at the last tick; each row
// keeps both servers' records.
TEST_F(RconSchedulerCountdown, TheEarlyEndRunsItsRowsOnEachServerCountingDown) {
    use_timing(fast_timing(60));
    store_settings(10, true);
    const auto flagged = add_shutdown_row(
        "Broadcast flagged", R"({"percentage_threshold":90,"execute_on_early_termination":true})");
    const auto unflagged = add_shutdown_row("Broadcast unflagged", R"({"percentage_threshold":90})");
    add_shutdown_row("Broadcast last", R"({"percentage_threshold":90,"execute_on_early_termination":false})");
    auto& a = add_server("early-a", {{"players", nlohmann::json::array()}});
    auto& b = add_server("early-b", {{"players", nlohmann::json::array()}});
    start(a);
    start(b);
    const auto id_a = begin(a), id_b = begin(b);
    ASSERT_TRUE(
        eventually([&] { return event_texts("shutdown_complete").size() == 2; }, std::chrono::seconds(120)));
    for (const auto* s : {&a, &b}) {
        const auto commands = in_game(*s->fake);
        for (const auto* c : {"Broadcast flagged", "Broadcast unflagged", "Broadcast last"})
            EXPECT_EQ(count_of(commands, c), 1) << s->name << " " << c << ::testing::PrintToString(commands);
        EXPECT_LT(index_of(commands, "Broadcast flagged"), index_of(commands, "Broadcast last"));
        EXPECT_LT(index_of(commands, "Broadcast unflagged"), index_of(commands, "Broadcast last"));
        EXPECT_EQ(commands.back(), "DoExit");
    }
    for (auto row : {flagged, unflagged}) {
        const Json t = tracking(row);
        EXPECT_EQ(t.size(), 2u) << t;
        EXPECT_EQ(t[a.uuid]["session_id"], id_a);
        EXPECT_EQ(t[b.uuid]["session_id"], id_b);
    }
}

}  // namespace
}  // namespace vam::testing
