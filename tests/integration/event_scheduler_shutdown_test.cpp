// The event scheduler's shutdown at an event's end through the command layer: the real graceful
// shutdown of a fake game server, its countdown on a clock many times faster than real time, the
// warnings and the exit arriving over RCON.
#include <gtest/gtest.h>

#include <regex>

#include "commands/event_scheduler_commands/support.hpp"
#include "database/time_text.hpp"
#include "shutdown_fixture.hpp"

namespace vam::testing {
namespace {

class EventSchedulerShutdown : public ShutdownFixture {
  protected:
    void SetUp() override {
        ShutdownFixture::SetUp();
        install_peers();
        capture("event-scheduler-action");
        auto manager = state->get<database::DatabaseManager>();
        manager->start_write_queue();
        service = commands::make_event_scheduler_service(app, manager, *state->get<MarkerManager>());
    }
    std::shared_ptr<EventSchedulerService> service;
};

TEST_F(EventSchedulerShutdown, AnEventsEndCountsItsServerDownOverRcon) {
    // A minute's countdown at 600 times: a tenth of a second.
    use_timing(fast_timing(600));
    store_settings(1, false, {100, 50});
    auto& s = add_server("event-end");
    start(s);
    const std::int64_t now = database::unix_seconds_now();
    exec(
        "INSERT INTO event_scheduled_events (name, mod_ids, profile_uuids, start_datetime, end_datetime, "
        "is_active, is_started, graceful_shutdown_on_end, restart_after_end, created_at, updated_at) "
        "VALUES ('E', '[]', '[\"" +
        s.uuid + "\"]', " + std::to_string(now - 120) + ", " + std::to_string(now - 1) +
        ", 1, 1, 1, 0, 1, 1)");

    auto done = block_on(service->process_pending_events());
    ASSERT_TRUE(done.ok()) << done.error();
    ASSERT_TRUE(
        eventually([&] { return event_texts("shutdown_complete").size() == 1; }, std::chrono::seconds(60)));
    EXPECT_EQ(s.fake->wait_for_exit(std::chrono::seconds(10)), 0);

    const auto commands = in_game(*s.fake);
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.back(), "DoExit") << ::testing::PrintToString(commands);
    // Every warning carries the event's own reason.
    const auto warnings = std::count_if(commands.begin(), commands.end(), [](const std::string& c) {
        return std::regex_match(
            c, std::regex(R"(ServerChat (Down in|Last minute:) [\s\S]*\nReason: Event ended: E)"));
    });
    EXPECT_GE(warnings, 1) << ::testing::PrintToString(commands);
    EXPECT_EQ(sql("SELECT action || '|' || profile_uuid FROM event_scheduler_history"),
              "shutdown_started|" + s.uuid);
    const auto pushed = event_texts("event-scheduler-action");
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_NE(pushed[0].find(R"("action":"shutdown_started")"), std::string::npos) << pushed[0];
    EXPECT_EQ(sql("SELECT is_active || is_ended FROM event_scheduled_events WHERE name = 'E'"), "01");
    // Not asked to restart: the server stays down.
    EXPECT_EQ(starts(), 0);
}

}  // namespace
}  // namespace vam::testing
