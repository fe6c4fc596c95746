// Update sessions of the update service on real peers: the robocopy stand-in as a real child over
// real cache and installation folders, a real database file, the events read from /events. The
// server's shutdown and start are stand-ins here (the running application's tests drive real ones).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

#include "../support/database_fixture.hpp"
#include "database/auto_update.hpp"
#include "database/db_manager.hpp"
#include "services/auto_update_service.hpp"
#include "services/shutdown_sessions.hpp"
#include "services/steamcmd_runs.hpp"
#include "steamcmd_fixture.hpp"
#include "update_sessions_fixture.hpp"

namespace vam::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Three copies are asked for at once, but they share one queue and must run one after another in
// the order they joined. The files belonging to each server must come through unchanged while the
// build files are replaced.
TEST_F(UpdateSessions, CopiesTakeTurnsInJoinOrderAndLeaveTheServersOwnFiles) {
    // Makes each copy last long enough for the later profiles to join the queue while an earlier
    // one is still being copied.
    knob("VAM_FAKE_ROBOCOPY_SLEEP_MS", "200");
    const std::vector<std::string> uuids = {"p-one", "p-two", "p-three"};
    std::vector<std::future<Status>> copies;
    for (const auto& u : uuids) {
        installation(u);
        copies.push_back(
            asio::co_spawn(Runtime::get().io(), service->copy_cache_to_server(u), asio::use_future));
        // Each profile must be in the queue before the next is spawned; otherwise the order of
        // joining would depend on how the coroutines are scheduled.
        ASSERT_TRUE(eventually([&] { return queue_holds(u); }));
    }
    for (auto& c : copies) {
        auto r = c.get();
        EXPECT_TRUE(r.ok()) << r.error();
    }
    const auto calls = robocopy_calls();
    ASSERT_EQ(calls.size(), 3u);
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const fs::path install = home.path() / "servers" / uuids[i];
        // Compares the complete argument list, so the position in `calls` proves the order and the
        // /XD and /XF entries prove what is kept out of the copy.
        EXPECT_EQ(calls[i],
                  (std::vector<std::string>{source.string(), install.string(), "/E", "/XO", "/R:3", "/W:10",
                                            "/MT:8", "/NP", "/NFL", "/NDL", "/XD", "ShooterGame\\Saved",
                                            "/XF", "run.cmd", "CommandLineArgs.json"}));
        EXPECT_EQ(read_file(install / "steamapps" / "appmanifest_2430930.acf"), manifest("101"));
        EXPECT_EQ(read_file(install / "ShooterGame" / "Binaries" / "Win64" / "game.bin"), "new build");
        // These three exist in the installation with contents of their own; finding them unchanged
        // shows that the exclusions worked.
        EXPECT_EQ(read_file(install / "run.cmd"), "own run.cmd");
        EXPECT_EQ(read_file(install / "CommandLineArgs.json"), "{\"own\":true}");
        EXPECT_EQ(read_file(install / "ShooterGame" / "Saved" / "Config" / "Game.ini"), "own settings");
    }
    // A profile left in the queue or in `copying` would make every later copy wait for a turn that
    // never comes.
    auto q = service->file_copy_queue.lock();
    EXPECT_TRUE((*q)->queue.empty());
    EXPECT_FALSE((*q)->copying);
}

struct RetryCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> knobs;
    std::size_t calls;
    std::string error;  // "" for success
};

// A case prints as its name, so the test's listing is the same from build to build.
void PrintTo(const RetryCase& c, std::ostream* os) {
    *os << c.name;
}

struct CopyRetries : UpdateSessions, ::testing::WithParamInterface<RetryCase> {};

// An attempt counts as good when robocopy reports success and the installed manifest shows the
// cache's build. Failing either test leads to another run, up to three in all.
TEST_P(CopyRetries, FailedOrUnverifiedAttemptsAreRetried) {
    for (const auto& [k, v] : GetParam().knobs) knob(k, v);
    installation("p-retry");
    auto r = block_on(service->copy_cache_to_server("p-retry"));
    if (GetParam().error.empty())
        EXPECT_TRUE(r.ok()) << r.error();
    else
        EXPECT_EQ(r.ok() ? "" : r.error(), GetParam().error);
    EXPECT_EQ(robocopy_calls().size(), GetParam().calls);
    // The place in the queue must be given back after success and failure alike.
    EXPECT_FALSE(queue_holds("p-retry"));
}

// A fault in the first run alone gives 2 calls and success. A fault in every run gives 3 calls and
// the last attempt's error. Exit code 3 is accepted as success, but nothing was copied, so the
// check finds 100 where 101 is expected and the retries are used up all the same.
INSTANTIATE_TEST_SUITE_P(
    Copy, CopyRetries,
    ::testing::Values(
        RetryCase{"FirstRunExits8", {{"VAM_FAKE_ROBOCOPY_FAIL_CALL", "1"}}, 2, ""},
        RetryCase{"FirstRunLeavesTheOldManifest", {{"VAM_FAKE_ROBOCOPY_STALE_CALL", "1"}}, 2, ""},
        RetryCase{
            "EveryRunFails",
            {{"VAM_FAKE_ROBOCOPY_EXIT", "16"}},
            3,
            "Failed to copy files after 3 attempts. Last error: Failed to copy server files: Robocopy failed "
            "with exit code 16. Stderr: fake robocopy error output\n"},
        RetryCase{"ExitCode3IsASuccess",
                  {{"VAM_FAKE_ROBOCOPY_EXIT", "3"}},
                  3,
                  // The forced code copies nothing: the old manifest fails the check three times.
                  "Failed to copy files after 3 attempts. Last error: File verification failed: Build ID "
                  "mismatch after copy. Expected: 101, Got: 100"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateSessions, ReleasingTouchesOnlyTheProfilesOwnEntries) {
    {
        // The lock is held in a block of its own because release_copy_slot() works on the same
        // queue and needs it free.
        auto g = service->file_copy_queue.lock();
        (*g)->queue = {"a", "b", "c"};
        (*g)->copying = "a";
    }
    // Starting from a, b, c with a copying, an unknown name changes nothing, the first release of
    // b leaves a and c, and the second finds nothing to remove. The turn of a must survive all
    // three calls.
    AutoUpdateService::release_copy_slot(service->file_copy_queue, "nobody");
    AutoUpdateService::release_copy_slot(service->file_copy_queue, "b");
    AutoUpdateService::release_copy_slot(service->file_copy_queue, "b");
    auto g = service->file_copy_queue.lock();
    EXPECT_THAT((*g)->queue, ElementsAre("a", "c"));
    EXPECT_EQ((*g)->copying, "a");
}

// A session for mods alone shuts the server down and starts it again without copying the cache,
// since the mods are updated by the start itself.
TEST_F(UpdateSessions, AModsSessionRunsToTheStartAndIsRecorded) {
    installation("p-mods");
    ASSERT_TRUE(start("p-mods", "mods").ok());
    ASSERT_TRUE(completed("p-mods"));
    EXPECT_EQ(pushed("auto_update_completed").back(),
              Json::parse(R"({"error":null,"profile_uuid":"p-mods","success":true})"));
    std::vector<std::string> messages;
    // Messages sent under the shutdown stage are left out, so the list holds just the session's
    // own steps.
    for (const auto& p : pushed("auto_update_progress"))
        if (p["stage_description"] != "Shutting down server") messages.push_back(p["current_message"]);
    EXPECT_THAT(messages,
                ElementsAre("Initiating graceful shutdown...", "Waiting for graceful shutdown to complete...",
                            "Starting server (mods will auto-update)...", "Starting server..."));
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(robocopy_calls().empty());
    EXPECT_EQ(sql("SELECT current_stage, is_active, trigger_source, previous_build_id, new_build_id FROM "
                  "auto_update_sessions"),
              "completed|0|auto_update|100|101");
    // The row, the in-memory session and the task must all be finished, as what remains of them
    // could refuse the next update.
    EXPECT_FALSE(service->has_active_session("p-mods"));
    EXPECT_FALSE(service->running_task("p-mods"));
}

// A start that got in anywhere between the session's shutdown and its own start would put the
// copy under a live server: the files count as busy that whole time, and only the session's own
// start passes.
TEST_F(UpdateSessions, TheFilesAreBusyFromTheShutdownToTheSessionsOwnStart) {
    installation("p-own");
    // -1 means the start has not been reached; 0 or 1 is the answer seen there. It is atomic
    // because the start runs on the runtime's thread while the test polls it.
    std::atomic<int> busy_at_own_start{-1};
    // Replaces the fixture's start to ask, at the very moment the session starts the server,
    // whether the files count as busy. The captured local stays valid because the test waits for
    // the session to complete.
    control->start = [this, &busy_at_own_start](std::string uuid) -> awaitable<Status> {
        busy_at_own_start = service->files_being_updated(uuid);
        while (hold_start) co_await sleep_for(10ms);
        ++starts;
        co_return Status{};
    };
    EXPECT_FALSE(service->files_being_updated("p-own"));
    // Set before the session begins, so the session cannot finish before the checks below have
    // looked at it.
    hold_start = true;
    ASSERT_TRUE(start("p-own", "game").ok());
    EXPECT_TRUE(service->files_being_updated("p-own"));  // shutting down, before the wait and the copy
    ASSERT_TRUE(eventually([&] { return busy_at_own_start != -1; }));
    // 0 means not busy: were the session's own start to see the files as busy, it would be refused
    // by its own protection.
    EXPECT_EQ(busy_at_own_start, 0);
    EXPECT_FALSE(robocopy_calls().empty());  // the copy ran before the start
    hold_start = false;
    ASSERT_TRUE(completed("p-own"));
    EXPECT_EQ(starts, 1);
    EXPECT_FALSE(service->files_being_updated("p-own"));
}

TEST_F(UpdateSessions, ASecondRequestAnUnknownTypeAndAPreStartUpdateAreRefused) {
    installation("p-busy");
    installation("p-pre");
    // The type is matched with its case: "game" is accepted elsewhere, "Game" is not. The refusal
    // comes before any row is written.
    EXPECT_EQ(start("p-busy", "Game").error(), "Invalid update type");
    EXPECT_EQ(sql("SELECT count(*) FROM auto_update_sessions"), "0");

    // The marker alone is enough to refuse a session, even with no session row for the profile.
    ASSERT_TRUE(markers->set_pre_start_updating("p-pre").ok());
    EXPECT_EQ(start("p-pre", "mods").error(), "Update already in progress for this profile");

    // Two requests at once: exactly one session.
    hold_start = true;
    // Both are spawned before either is waited for. With hold_start on, the winner stays active,
    // so the other request cannot slip in after it has finished.
    auto a = asio::co_spawn(Runtime::get().io(),
                            service->start_update_process("p-busy", "mods", {}, std::nullopt, std::nullopt),
                            asio::use_future);
    auto b = asio::co_spawn(Runtime::get().io(),
                            service->start_update_process("p-busy", "mods", {}, std::nullopt, std::nullopt),
                            asio::use_future);
    auto ra = a.get(), rb = b.get();
    // Exactly one of the two may succeed, and it does not matter which.
    EXPECT_NE(ra.ok(), rb.ok());
    EXPECT_EQ(ra.ok() ? rb.error() : ra.error(), "Update already in progress for this profile");
    EXPECT_EQ(sql("SELECT count(*) FROM auto_update_sessions WHERE is_active = 1"), "1");
    hold_start = false;
    ASSERT_TRUE(completed("p-busy"));
    EXPECT_EQ(starts, 1);
    // The refusal lasts only as long as the session does: the same request is accepted after
    // completion.
    EXPECT_TRUE(start("p-busy", "mods").ok());
    // Waits for the second session too, so that it is not still running when the fixture is taken
    // down.
    ASSERT_TRUE(eventually([&] { return pushed("auto_update_completed").size() == 2; }));
}

// A shutdown of the same profile is already under way with a restart and an update check asked
// for. The update joins it and must switch both off: its own start comes later, and a restart
// before that would bring the server up in the middle of the update.
TEST_F(UpdateSessions, AJoinedShutdownNeitherRestartsNorChecksForUpdates) {
    installation("p-join");
    namespace sm = commands::server_management;
    sm::ShutdownSession running;
    running.profile_uuid = "p-join";
    running.is_active = true;
    running.restart_on_complete = true;
    running.check_for_updates = true;
    (**sm::shutdown_sessions(app).lock())["p-join_1"] = running;
    bool countdown_started = false;
    // Called if a new countdown begins, so staying false shows that the running shutdown was
    // joined and not started again.
    control->countdown = [&] { countdown_started = true; };
    ASSERT_TRUE(start("p-join", "mods").ok());
    ASSERT_TRUE(completed("p-join"));
    EXPECT_EQ(pushed("auto_update_completed").back()["success"], true);
    EXPECT_FALSE(countdown_started);
    // Takes a copy of the session while the lock is held; the lock is released at the end of this
    // statement.
    const auto joined = (**sm::shutdown_sessions(app).lock()).at("p-join_1");
    EXPECT_FALSE(joined.restart_on_complete);
    EXPECT_FALSE(joined.check_for_updates);
}

// The queue is given to "other", for which no copy ever runs, so the session waits for its turn
// until it is cancelled.
TEST_F(UpdateSessions, ACancelWhileQueuedStopsTheTaskBeforeTheCopy) {
    installation("p-cancel");
    {
        auto g = service->file_copy_queue.lock();
        (*g)->queue = {"other"};
        (*g)->copying = "other";
    }
    ASSERT_TRUE(start("p-cancel", "game").ok());
    ASSERT_TRUE(eventually([&] { return queue_holds("p-cancel"); }));
    ASSERT_TRUE(block_on(service->cancel_update("p-cancel")).ok());
    // The cancel can return before the task has noticed it, so the task's own completion event is
    // awaited before the results are read.
    ASSERT_TRUE(completed("p-cancel"));
    const auto done = pushed("auto_update_completed").back();
    EXPECT_EQ(done["success"], false);
    EXPECT_EQ(done["error"], "Update was cancelled");
    EXPECT_EQ(sql("SELECT current_stage, is_active FROM auto_update_sessions"), "cancelled|0");
    EXPECT_TRUE(robocopy_calls().empty());
    // The server was already shut down for the update and is not started again after the cancel.
    EXPECT_EQ(starts, 0);
    EXPECT_FALSE(queue_holds("p-cancel"));
    auto g = service->file_copy_queue.lock();
    // The cancelled profile leaves the queue without taking or ending the turn of the profile
    // ahead of it.
    EXPECT_EQ((*g)->copying, "other");
}

// Compares one session with a live task against rows that have none. Both the time limit and the
// clean-up must close rows of the second kind and leave the first alone, however old it is.
TEST_F(UpdateSessions, HousekeepingLeavesTheSessionsOfRunningTasksAlone) {
    installation("p-live");
    installation("p-stuck");
    installation("p-old");
    installation("p-edge");
    hold_start = true;
    ASSERT_TRUE(start("p-live", "mods").ok());
    // A constant with a constant value, which is why the clock's lambda can use it without
    // capturing it.
    const std::int64_t now = 1'000'000;
    service->timings.clock = Clock::seconds([] { return now; });
    // Moves the live session two hours back, to 992800, far beyond the limit, so that only its
    // running task can protect it.
    exec("UPDATE auto_update_sessions SET start_time = ?1", {std::to_string(now - 7200)});
    // Writes an active row straight into the table, with no task behind it, as an interrupted run
    // would leave.
    auto row = [&](const std::string& uuid, std::int64_t age) {
        exec(
            "INSERT INTO auto_update_sessions (profile_uuid, tracking_id, update_type, start_time, "
            "is_active, "
            "current_stage) VALUES (?1, 't', 'game', ?2, 1, 'shutting_down')",
            {uuid, std::to_string(now - age)});
    };
    // The two rows lie on either side of the limit of 1800 seconds: an age of 1801 is expired, an
    // age of exactly 1800 is kept.
    row("p-old", 1801);
    row("p-edge", 1800);
    block_on(service->expire_timed_out_sessions_once());
    // The middle column is 1 for a row that was not cancelled, so "p-old|0|0" reads as cancelled
    // and no longer active.
    EXPECT_EQ(sql("SELECT profile_uuid, current_stage <> 'cancelled', is_active FROM auto_update_sessions "
                  "ORDER BY id"),
              "p-live|1|1\np-old|0|0\np-edge|1|1");

    // Only 10 seconds old, so the time limit would leave it alone. The clean-up goes by the
    // missing task and not by age, and marks it interrupted together with p-edge; p-old keeps its
    // earlier stage.
    row("p-stuck", 10);
    ASSERT_TRUE(block_on(service->cleanup_stuck_sessions()).ok());
    EXPECT_EQ(
        sql("SELECT profile_uuid, current_stage, is_active FROM auto_update_sessions WHERE profile_uuid <> "
            "'p-live' ORDER BY id"),
        "p-old|cancelled|0\np-edge|interrupted|0\np-stuck|interrupted|0");
    EXPECT_EQ(sql("SELECT is_active FROM auto_update_sessions WHERE profile_uuid = 'p-live'"), "1");
    // A cancel without an active row still succeeds.
    EXPECT_TRUE(block_on(service->cancel_update("p-stuck")).ok());
    hold_start = false;
    ASSERT_TRUE(completed("p-live"));
}

// Each stored context gets an id of its own, and removal asks for that id. A clear that was
// planned for an earlier update therefore cannot take away the context of a later one for the same
// profile.
TEST_F(UpdateSessions, ADelayedClearRemovesOnlyItsOwnAlertContext) {
    const auto first = service->store_alert_context("p", UpdateAlertContext{"game", {}, "auto_update"});
    service->clear_alert_context("p", first);
    // The clear takes effect after a delay, so the context is polled until it is gone.
    ASSERT_TRUE(eventually([&] { return !service->get_alert_context("p"); }));

    const auto older = service->store_alert_context("p", UpdateAlertContext{"game", {}, "auto_update"});
    const auto newer = service->store_alert_context("p", UpdateAlertContext{"mods", {"B"}, "auto_update"});
    // The newer context has replaced the older one, so the old id matches nothing: the call
    // returns false and the mods entry "B" is still there.
    EXPECT_FALSE(service->drop_alert_context("p", older));
    auto ctx = service->get_alert_context("p");
    ASSERT_TRUE(ctx);
    EXPECT_EQ(ctx->mods, std::vector<std::string>{"B"});
    EXPECT_TRUE(service->drop_alert_context("p", newer));
    EXPECT_FALSE(service->get_alert_context("p"));
}

}  // namespace
}  // namespace vam::testing
