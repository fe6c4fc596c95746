// Scheduled and manual restarts of fake game servers: the scheduler queues a due restart once,
// the run shuts the server down gracefully, waits for its process to end and brings it back
// through the startup queue; the control and status commands show the queues and the restarts in
// progress.
#include <gtest/gtest.h>

#include "automated_schedule_fixture.hpp"

namespace vam::testing {
namespace {

using AutomatedRestarts = AutomatedScheduleFixture;

TEST_F(AutomatedRestarts, ADueIntervalRestartRunsOnceAndBringsTheServerBack) {
    auto& s = add_startable("weekly");
    start_online(s);
    const auto first_pid = pid_of(s);
    const std::int64_t run = now() + 20;
    set_schedule("restart", s, first_run_at(run));
    EXPECT_EQ(body_ok("start_restart_scheduler", Json::object()), "null");

    ASSERT_TRUE(logs(restart_log, "[STARTUP_QUEUE] Server started successfully for profile: " + s.uuid))
        << ::testing::PrintToString(restart_log.lines());
    // The queue may start the server before the run has logged that it queued the start.
    ASSERT_TRUE(logs(restart_log, "Scheduled restart queued successfully"));
    EXPECT_TRUE(in_order(
        restart_log,
        {"[RESTART] Restart time reached! Added profile " + s.uuid + " to queue at ",
         "[RESTART] Starting Scheduled restart for profile: " + s.uuid + " (parallel execution enabled)",
         "[RESTART] Scheduled restart executing for profile: " + s.uuid,
         "Server running, performing graceful shutdown", "Graceful shutdown completed",
         "Process termination verified after ", "Set pending restart marker",
         "[STARTUP_QUEUE] Adding profile " + s.uuid + " to startup queue",
         "Scheduled restart queued successfully"}));
    ASSERT_TRUE(becomes(s.tracking_id, ServerStatus::Online));
    const auto second_pid = pid_of(s);
    ASSERT_TRUE(second_pid);
    EXPECT_NE(second_pid, first_pid);
    EXPECT_TRUE(eventually([&] { return call_ok("is_restart_in_progress", Json::object()) == false; }));

    // The tick that lands exactly on the run time finds it due again (the grid passes through now):
    // the run was queued already and is not queued twice.
    set_now(run);
    ASSERT_TRUE(ticks_pass(3));
    EXPECT_EQ(count(restart_log, "Restart time reached! Added profile"), 1u);
    // An hour on, the next run of the grid is due, and queued.
    set_now(run + 3600 - 10);
    ASSERT_TRUE(logs(restart_log, "Restart completed for profile: " + s.uuid));
    EXPECT_TRUE(eventually([&] { return count(restart_log, "Restart time reached! Added profile") == 2; }));
    EXPECT_TRUE(eventually([&] { return count(restart_log, "restart queued successfully") == 2; }));
    EXPECT_TRUE(becomes(s.tracking_id, ServerStatus::Online));
}

TEST_F(AutomatedRestarts, AManualRestartWaitsForTheSchedulerAndIsTrackedWhileItRuns) {
    auto& s = add_startable("manual");
    start_online(s);
    const auto first_pid = pid_of(s);
    const std::int64_t asked = now();
    EXPECT_EQ(body_ok("trigger_manual_restart", {{"profileUuid", s.uuid}}),
              "\"Manual restart queued for profile: " + s.uuid + "\"");
    EXPECT_EQ(body_ok("get_restart_queue_status", Json::object()),
              R"([{"profile_uuid":")" + s.uuid + R"(","scheduled_time":)" + std::to_string(asked) +
                  R"(,"is_manual":true}])");
    EXPECT_EQ(call_ok("is_restart_scheduler_running", Json::object()), false);
    EXPECT_EQ(call_ok("is_profile_restart_in_progress", {{"profileUuid", s.uuid}}), false);
    EXPECT_EQ(pid_of(s), first_pid);

    EXPECT_EQ(body_ok("start_restart_scheduler", Json::object()), "null");
    EXPECT_EQ(call_ok("is_restart_scheduler_running", Json::object()), true);
    // The countdown takes half a second: long enough to see the restart under way.
    ASSERT_TRUE(eventually([&] {
        return call_ok("is_profile_restart_in_progress", {{"profileUuid", s.uuid}}) == true;
    }));
    EXPECT_EQ(call_ok("get_profiles_restarting", Json::object()), Json::array({s.uuid}));
    EXPECT_EQ(body_ok("get_restart_queue_status", Json::object()), "[]");

    ASSERT_TRUE(eventually([&] { return call_ok("is_restart_in_progress", Json::object()) == false; }));
    EXPECT_EQ(call_ok("get_profiles_restarting", Json::object()), Json::array());
    EXPECT_EQ(call_ok("is_profile_restart_in_progress", {{"profileUuid", s.uuid}}), false);
    EXPECT_TRUE(count(restart_log, "[RESTART] Manual restart executing for profile: " + s.uuid));
    EXPECT_TRUE(count(restart_log, "Manual restart queued successfully"));
    ASSERT_TRUE(logs(restart_log, "[STARTUP_QUEUE] Server started successfully for profile: " + s.uuid));
    ASSERT_TRUE(becomes(s.tracking_id, ServerStatus::Online));
    EXPECT_NE(pid_of(s), first_pid);
    EXPECT_EQ(body_ok("get_startup_queue_status", Json::object()), "[]");
}

TEST_F(AutomatedRestarts, AnOfflineServerIsSkippedOrStartedAsItsScheduleSays) {
    auto& skipped = add_startable("skip");
    auto& started = add_startable("start");
    set_schedule("restart", skipped, {{"skip_if_offline", true}, {"reason", "   "}});
    set_schedule("restart", started, {{"reason", "nightly"}});
    EXPECT_EQ(body_ok("start_restart_scheduler", Json::object()), "null");
    call_ok("trigger_manual_restart", {{"profileUuid", skipped.uuid}});
    call_ok("trigger_manual_restart", {{"profileUuid", started.uuid}});

    ASSERT_TRUE(
        logs(restart_log, "[STARTUP_QUEUE] Server started successfully for profile: " + started.uuid));
    EXPECT_TRUE(becomes(started.tracking_id, ServerStatus::Online));
    EXPECT_TRUE(logs(restart_log, "[RESTART] [" + skipped.name + " (" + skipped.uuid +
                                      ")] Server offline and skip_if_offline enabled, skipping restart"));
    EXPECT_TRUE(logs(restart_log, "Restart completed for profile: " + skipped.uuid));
    EXPECT_TRUE(count(restart_log, "[RESTART] [" + started.name + " (" + started.uuid +
                                       ")] Server offline, queueing for startup"));
    // A blank reason is no reason.
    EXPECT_EQ(count(restart_log, "Using configured restart reason: "), 1u);
    EXPECT_TRUE(count(restart_log, "Using configured restart reason: nightly"));
    EXPECT_EQ(count(restart_log, "[STARTUP_QUEUE] Adding profile " + skipped.uuid), 0u);
    EXPECT_FALSE(pid_of(skipped));
    EXPECT_EQ(status(skipped.tracking_id), ServerStatus::Offline);
}

TEST_F(AutomatedRestarts, RestartsDueTogetherStartTheirServersFiveSecondsApart) {
    std::vector<Server*> servers;
    for (const char* name : {"one", "two", "three"}) servers.push_back(&add_startable(name));
    for (auto* s : servers) set_schedule("restart", *s, first_run_at(now() + 10));
    // The processor is held back until all three restarts have queued their starts, however the
    // three tasks are scheduled; it is then started as the first start would start it.
    (**scheduler->startup_queue.lock()).processor_running = true;
    EXPECT_EQ(body_ok("start_restart_scheduler", Json::object()), "null");
    ASSERT_TRUE(eventually([&] { return call_ok("get_startup_queue_status", Json::object()).size() == 3; }))
        << ::testing::PrintToString(restart_log.lines());
    Json waiting = call_ok("get_startup_queue_status", Json::object());
    std::sort(waiting.begin(), waiting.end());
    Json uuids = Json::array();
    for (auto* s : servers) uuids.push_back(s->uuid);
    std::sort(uuids.begin(), uuids.end());
    EXPECT_EQ(waiting, uuids);
    spawn(arc::run_startup_queue(app), "startup queue");

    ASSERT_TRUE(
        logs(restart_log, "[STARTUP_QUEUE] Startup queue processor stopped", std::chrono::seconds(90)))
        << ::testing::PrintToString(restart_log.lines());
    EXPECT_EQ(count(restart_log, "Restart time reached! Added profile"), 3u);
    EXPECT_EQ(
        count(restart_log, "[STARTUP_QUEUE] Waiting 5 seconds before starting next server (stagger delay)"),
        2u);
    EXPECT_EQ(count(restart_log, "[STARTUP_QUEUE] Startup queue empty, stopping processor"), 1u);
    EXPECT_EQ(body_ok("get_startup_queue_status", Json::object()), "[]");
    std::vector<std::int64_t> launched;
    for (auto* s : servers) {
        EXPECT_TRUE(
            count(restart_log, "[STARTUP_QUEUE] Server started successfully for profile: " + s->uuid));
        EXPECT_TRUE(becomes(s->tracking_id, ServerStatus::Online));
        for (const auto& line : s->fake->transcript())
            if (line["channel"] == "start") launched.push_back(line["time_ms"].get<std::int64_t>());
    }
    ASSERT_EQ(launched.size(), 3u);
    std::sort(launched.begin(), launched.end());
    // Five seconds after the previous start returned; the launches themselves vary a little.
    EXPECT_GE(launched[1] - launched[0], 4000);
    EXPECT_GE(launched[2] - launched[1], 4000);
}

TEST_F(AutomatedRestarts, StartingTwiceOrStoppingAndStartingAtOnceLeavesOneLoop) {
    EXPECT_EQ(body_ok("start_restart_scheduler", Json::object()), "null");
    EXPECT_EQ(body_ok("start_restart_scheduler", Json::object()), "null");
    EXPECT_EQ(count(restart_log, "[RESTART] Restart scheduler is already running"), 1u);

    EXPECT_EQ(body_ok("stop_restart_scheduler", Json::object()), "null");
    EXPECT_EQ(body_ok("start_restart_scheduler", Json::object()), "null");
    // Two loops were started and one ended, whichever way it saw the stop.
    auto loops_ended = [&] {
        return count(restart_log, "[RESTART] Restart scheduler stopped") -
               count(restart_log, "[RESTART] Stopping restart scheduler") +
               count(restart_log, "Restart scheduler loop replaced by a newer start");
    };
    ASSERT_TRUE(eventually([&] { return loops_ended() == 1; }))
        << ::testing::PrintToString(restart_log.lines());
    // The newer loop may not have begun yet when the older one has ended.
    EXPECT_TRUE(eventually([&] {
        return count(restart_log, "Starting automated restart scheduler (just-in-time queue system)") == 2;
    }));
    EXPECT_EQ(call_ok("is_restart_scheduler_running", Json::object()), true);
    ASSERT_TRUE(ticks_pass(3));
    EXPECT_EQ(loops_ended(), 1u);

    // The loop left running still works: a restart of a profile that does not exist fails in the log.
    EXPECT_EQ(call_ok("trigger_manual_restart", {{"profileUuid", "ghost"}}),
              "Manual restart queued for profile: ghost");
    EXPECT_TRUE(
        logs(restart_log,
             "[RESTART] Restart execution failed for profile ghost: Profile with UUID ghost not found"));
    EXPECT_TRUE(
        eventually([&] { return call_ok("get_profiles_restarting", Json::object()) == Json::array(); }));

    EXPECT_EQ(body_ok("stop_restart_scheduler", Json::object()), "null");
    ASSERT_TRUE(eventually([&] { return loops_ended() == 2; }));
    EXPECT_EQ(call_ok("is_restart_scheduler_running", Json::object()), false);
}

TEST_F(AutomatedRestarts, ARestartWaitsForTheProfilesShutdownThenRuns) {
    // Players online: the whole two minutes of the countdown run (two real seconds).
    auto& s =
        add_startable("both", {{"startup_delay_ms", 50}, {"players", {{{"name", "Alice"}, {"id", "1"}}}}});
    store_settings(2, true);
    start_online(s);
    const auto first_pid = pid_of(s);
    set_schedule("shutdown", s, first_run_at(now() + 5));
    set_schedule("restart", s, first_run_at(now() + 5));
    EXPECT_EQ(body_ok("start_shutdown_scheduler", Json::object()), "null");
    ASSERT_TRUE(eventually([&] {
        return call_ok("is_profile_shutdown_in_progress", {{"profileUuid", s.uuid}}) == true;
    }));
    EXPECT_EQ(call_ok("is_shutdown_in_progress", Json::object()), true);
    EXPECT_EQ(body_ok("start_restart_scheduler", Json::object()), "null");

    const std::string deferred =
        "[RESTART] Profile " + s.uuid + " has a shutdown in progress, deferring restart to avoid conflict";
    ASSERT_TRUE(logs(restart_log, deferred)) << ::testing::PrintToString(restart_log.lines());
    ASSERT_TRUE(logs(shutdown_log, "Shutdown completed for profile: " + s.uuid));
    // The restart found the server stopped and started it again.
    ASSERT_TRUE(logs(restart_log, "[STARTUP_QUEUE] Server started successfully for profile: " + s.uuid));
    EXPECT_TRUE(
        in_order(restart_log, {deferred, "[RESTART] Starting Scheduled restart for profile: " + s.uuid,
                               "Server offline, queueing for startup"}));
    EXPECT_TRUE(becomes(s.tracking_id, ServerStatus::Online));
    EXPECT_NE(pid_of(s), first_pid);
    EXPECT_EQ(count(restart_log, "Restart time reached! Added profile " + s.uuid), 1u);
}

TEST_F(AutomatedRestarts, AServerWhoseFilesAreBeingUpdatedGetsNoStartQueued) {
    auto& s = add_startable("updating");
    ASSERT_TRUE(status_service->update_status(s.tracking_id, ServerStatus::Updating).ok());
    EXPECT_EQ(body_ok("start_restart_scheduler", Json::object()), "null");
    call_ok("trigger_manual_restart", {{"profileUuid", s.uuid}});
    ASSERT_TRUE(logs(restart_log, "Restart completed for profile: " + s.uuid));
    EXPECT_TRUE(count(restart_log, "[RESTART] [" + s.name + " (" + s.uuid +
                                       ")] Server is Updating, not queueing a start: the running operation "
                                       "brings the server back"))
        << ::testing::PrintToString(restart_log.lines());
    EXPECT_EQ(count(restart_log, "[STARTUP_QUEUE]"), 0u);
    EXPECT_FALSE(pid_of(s));
}

}  // namespace
}  // namespace vam::testing
