// Scheduled shutdowns of fake game servers: a due shutdown stops its server gracefully and leaves
// it off; a server that is still starting is waited for first; one that is not running is left
// alone.
#include <gtest/gtest.h>

#include "automated_schedule_fixture.hpp"

namespace vam::testing {
namespace {

using AutomatedShutdowns = AutomatedScheduleFixture;

// The test's clock stands still unless set_now moves it, and nothing here does. The first run lies
// 15 seconds ahead of that fixed time, so the scheduler has to pick it up while its clock still
// reads the earlier moment.
TEST_F(AutomatedShutdowns, ADueShutdownStopsTheServerAndLeavesItOff) {
    auto& s = add_startable("evening");
    start_online(s);
    set_schedule("shutdown", s, first_run_at(now() + 15));
    EXPECT_EQ(body_ok("start_shutdown_scheduler", Json::object()), "null");
    EXPECT_EQ(call_ok("is_shutdown_scheduler_running", Json::object()), true);

    const std::string prefix = "[SHUTDOWN] [" + s.name + " (" + s.uuid + ")] ";
    // The completion line is the last one of a run, so once it has appeared the earlier lines can
    // be checked without further waiting.
    ASSERT_TRUE(logs(shutdown_log,
                     "Shutdown completed for profile: " + s.uuid + " - removed from in-progress tracking"))
        << ::testing::PrintToString(shutdown_log.lines());
    // Each log line can match at most one text, and the search never goes back, so every text
    // needs a line of its own after the line of the text before it.
    EXPECT_TRUE(
        in_order(shutdown_log,
                 {"[SHUTDOWN] Shutdown time reached! Added profile " + s.uuid + " to queue at ",
                  "[SHUTDOWN] Starting Scheduled shutdown for profile: " + s.uuid,
                  "[SHUTDOWN] Automated shutdown executing for profile: " + s.uuid,
                  "[SHUTDOWN] Using dynamic timeout: 7 minutes (420 seconds) based on shutdown timer of 1 "
                  "minutes",
                  prefix + "Server status: Online",
                  prefix + "Server running, performing graceful shutdown (server will stay off)",
                  prefix + "Graceful shutdown completed", prefix + "Verifying process termination",
                  prefix + "Process termination verified after "}));
    // The measured duration stands in front of this text and varies, so only the fixed end of the
    // line is looked for.
    EXPECT_TRUE(count(shutdown_log, " seconds. Server will remain offline."));
    EXPECT_FALSE(pid_of(s));
    ASSERT_TRUE(becomes(s.tracking_id, ServerStatus::Offline));
    // Crash detection takes the disappearance for the operator's shutdown.
    EXPECT_TRUE(crash_service->entry(s.uuid)->user_shutdown_at.has_value());
    EXPECT_EQ(call_ok("is_shutdown_in_progress", Json::object()), false);
    EXPECT_EQ(body_ok("get_shutdown_queue_status", Json::object()), "[]");

    // Later ticks find the run done: nothing is queued again and nothing starts the server.
    ASSERT_TRUE(ticks_pass(5));
    // The clock has not moved, so these ticks see the very moment at which the run was found due.
    // Exactly one match means that it was not queued a second time.
    EXPECT_EQ(count(shutdown_log, "Shutdown time reached! Added profile"), 1u);
    EXPECT_EQ(count(restart_log, "[STARTUP_QUEUE]"), 0u);
    EXPECT_FALSE(pid_of(s));
    EXPECT_EQ(status(s.tracking_id), ServerStatus::Offline);
}

TEST_F(AutomatedShutdowns, AStartingServerIsWaitedForThenShutDown) {
    auto& s = add_startable("late", {{"startup_delay_ms", 2500}});
    // start_online would wait until the server is Online, but this test needs to catch it while it
    // is still Starting.
    ASSERT_TRUE(call("start_server", {{"profileUuid", s.uuid}}).ok);
    ASSERT_TRUE(becomes(s.tracking_id, ServerStatus::Starting));
    // Due at the current clock time, so that the run begins during the 2500 ms startup delay.
    set_schedule("shutdown", s, first_run_at(now()));
    // Fourteen looks at the status, half a second apart: the start ends within them.
    state->get<arc::SchedulerTimings>()->shutdown_poll = std::chrono::milliseconds(500);
    // Started only after the poll interval is raised. Fourteen looks at the fixture's 100 ms would
    // span 1.4 seconds, less than the startup delay, while at 500 ms they span 7 seconds.
    EXPECT_EQ(body_ok("start_shutdown_scheduler", Json::object()), "null");

    const std::string prefix = "[SHUTDOWN] [" + s.name + " (" + s.uuid + ")] ";
    ASSERT_TRUE(logs(shutdown_log, "Shutdown completed for profile: " + s.uuid))
        << ::testing::PrintToString(shutdown_log.lines());
    EXPECT_TRUE(in_order(
        shutdown_log,
        {prefix + "Server status: Starting",
         prefix + "Server is Starting, waiting up to 420 seconds for it to settle before shutting down",
         prefix + "Server status: Online",
         prefix + "Server running, performing graceful shutdown (server will stay off)",
         prefix + "Process termination verified after "}))
        << ::testing::PrintToString(shutdown_log.lines());
    EXPECT_FALSE(pid_of(s));
    EXPECT_TRUE(becomes(s.tracking_id, ServerStatus::Offline));
}

TEST_F(AutomatedShutdowns, AServerThatIsNotRunningIsLeftAlone) {
    auto& off = add_startable("off");
    auto& stopping = add_startable("stopping");
    // Neither server has a process. This one only carries the status Stopping, which the run must
    // treat like Offline.
    ASSERT_TRUE(status_service->update_status(stopping.tracking_id, ServerStatus::Stopping).ok());
    set_schedule("shutdown", off, first_run_at(now() + 1));
    set_schedule("shutdown", stopping, first_run_at(now() + 1));
    EXPECT_EQ(body_ok("start_shutdown_scheduler", Json::object()), "null");
    // Both runs fall due together and may finish in either order, which is fine because each wait
    // searches the whole log.
    for (auto* s : {&off, &stopping}) {
        ASSERT_TRUE(logs(shutdown_log, "Shutdown completed for profile: " + s->uuid));
        EXPECT_TRUE(count(shutdown_log, "[SHUTDOWN] [" + s->name + " (" + s->uuid +
                                            ")] Server already offline, no action needed"));
    }
    EXPECT_EQ(count(shutdown_log, "performing graceful shutdown"), 0u);
    EXPECT_TRUE(sm::shutdown_sessions(app).lock().ok());
    EXPECT_TRUE((*sm::shutdown_sessions(app).lock())->empty());
}

}  // namespace
}  // namespace vam::testing
