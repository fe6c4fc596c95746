// Manual updates in the running application, called over its page server as the pages call them,
// with the events read from /events: the fake game server started through start_server and shut
// down by the real countdown, the SteamCMD stand-in refreshing the cache and the robocopy stand-in
// copying it into the installation, all on the real clock.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "commands/server_management/start.hpp"
#include "platform/child_process.hpp"
#include "update_app_fixture.hpp"

namespace vam::testing {
namespace {

namespace fs = std::filesystem;
namespace sm = commands::server_management;
using nlohmann::json;
using ::testing::HasSubstr;

// Runs whole updates through the application's commands and follows them through replies, pushed
// events, the server's transcript, the copy log and the session table. A game update passes
// through shutdown, cache refresh, copy and restart; the other tests cancel it during the
// countdown or launch the application on rows left by an earlier run. Those rows must be written
// before start_app, since the cleanup happens at launch. Work goes on after a command has replied,
// so the tests poll with time limits before they check results.
TEST_F(ManualUpdateApp, AGameUpdateShutsTheServerDownCopiesTheCacheAndStartsItAgain) {
    // The first copy leaves the old manifest behind: its check fails and the second attempt succeeds.
    app.env.emplace_back("VAM_FAKE_ROBOCOPY_STALE_CALL", "1");
    start_app();
    start_server_online();
    EXPECT_EQ(call("get_auto_update_progress", {{"profileUuid", uuid}}), "null");
    // The refused mod update must leave nothing active behind, or the game update that follows
    // would be refused as already in progress.
    EXPECT_EQ(call("start_manual_update", {{"profileUuid", uuid}, {"updateType", "mods"}}),
              "ERR No mod updates available");
    ASSERT_EQ(call("start_manual_update", {{"profileUuid", uuid}, {"updateType", "game"}}), "null");
    EXPECT_EQ(call("start_manual_update", {{"profileUuid", uuid}, {"updateType", "game"}}),
              "ERR Update already in progress for this profile");

    // The countdown's share refines the stage's 25 once it passes it.
    ASSERT_TRUE(eventually(
        [&] {
            // A reply of null or an error text is not an object, so the condition is simply false
            // and polling goes on.
            auto p = json::parse(call("get_auto_update_progress", {{"profileUuid", uuid}}), nullptr, false);
            return p.is_object() && p["current_message"] == "Shutting down server" &&
                   p["progress_percentage"].get<double>() > 25 &&
                   p["stage_description"] == "Waiting for graceful shutdown to complete...";
        },
        std::chrono::seconds(60)));
    ASSERT_TRUE(eventually([&] { return completion().has_value(); }, std::chrono::seconds(240)));
    EXPECT_EQ(*completion(), json::parse(R"({"error":null,"success":true,"profile_uuid":")" + uuid + "\"}"));

    std::vector<std::string> steps;
    // The limits start at the wrong ends, 100 and 0. If no countdown event came at all,
    // highest_tick > lowest_tick would fail, so the range checks cannot pass on an empty set.
    double lowest_tick = 100, highest_tick = 0;
    for (const auto& p : pushed("auto_update_progress")) {
        if (p["session"]["profile_uuid"] != uuid) continue;
        // Countdown events vary in number with the real clock, so they are left out of the list of
        // steps and only their range is checked.
        if (p["stage_description"] == "Shutting down server") {
            lowest_tick = std::min(lowest_tick, p["progress_percentage"].get<double>());
            highest_tick = std::max(highest_tick, p["progress_percentage"].get<double>());
            continue;
        }
        // Repeats in a row are folded into one entry, so the list shows the order of the stages
        // and not how often each was reported.
        if (steps.empty() || steps.back() != p["current_message"]) steps.push_back(p["current_message"]);
    }
    EXPECT_EQ(steps,
              (std::vector<std::string>{
                  "Initiating graceful shutdown...", "Waiting for graceful shutdown to complete...",
                  "Updating game files...", "Waiting in queue to copy files...", "Copying updated files...",
                  "Retrying file copy (attempt 2/3)...", "Starting server..."}));
    EXPECT_GE(lowest_tick, 10);
    EXPECT_LE(highest_tick, 50);
    EXPECT_GT(highest_tick, lowest_tick);

    const std::string t = transcript();
    EXPECT_THAT(t, HasSubstr("for a Game Update"));
    EXPECT_THAT(t, HasSubstr("\"SaveWorld\""));
    EXPECT_THAT(t, HasSubstr("\"DoExit\""));
    const std::string calls = read_file(robocopy_log);
    // The log holds the arguments of each call on one line, separated by tabs. /XD and /XF keep
    // the saved games directory, run.cmd and CommandLineArgs.json out of the copy, so an update
    // does not replace the server's own data and settings.
    const std::string args =
        (cache / "ark_server").string() + "\t" + server.install_path() +
        "\t/E\t/XO\t/R:3\t/W:10\t/MT:8\t/NP\t/NFL\t/NDL\t/XD\tShooterGame\\Saved\t/XF\trun.cmd\t"
        "CommandLineArgs.json\n";
    // The same line twice means exactly two copies with identical arguments: the stale first one
    // and its retry.
    EXPECT_EQ(calls, args + args);
    EXPECT_EQ(read_file(server.install() / "steamapps" / "appmanifest_2430930.acf"), manifest("101"));
    EXPECT_THAT(app_log(app), HasSubstr("Retry attempt 2 of 3 for copying files"));
    // Completion of the update does not mean that the server is up yet, so its status is awaited
    // separately.
    ASSERT_TRUE(eventually([&] { return status_of(tracking_id) == "Online"; }, std::chrono::seconds(60)));
    EXPECT_EQ(
        sql("SELECT current_stage, is_active, trigger_source, update_type, previous_build_id, new_build_id "
            "FROM auto_update_sessions"),
        "completed|0|auto_update|game|100|101");
    EXPECT_EQ(call("get_auto_update_progress", {{"profileUuid", uuid}}), "null");
}

TEST_F(ManualUpdateApp, CancelsDuringTheCountdownLeaveTheServerRunning) {
    start_app();
    start_server_online();
    // Waits until the update is in its shutdown stage and a countdown is also listed. Both are
    // needed: cancelling on the stage alone could come before there is a countdown to cancel.
    auto counting_down = [&] {
        return eventually(
            [&] {
                auto p =
                    json::parse(call("get_auto_update_progress", {{"profileUuid", uuid}}), nullptr, false);
                return p.is_object() && p["session"]["current_stage"] == "shutting_down" &&
                       call("get_active_shutdown_sessions") != "[]";
            },
            std::chrono::seconds(60));
    };
    // The update's own cancel: the countdown it began is cancelled with it.
    ASSERT_EQ(call("start_manual_update", {{"profileUuid", uuid}, {"updateType", "game"}}), "null");
    ASSERT_TRUE(counting_down());
    ASSERT_EQ(call("cancel_auto_update", {{"profileUuid", uuid}}), "null");
    ASSERT_TRUE(eventually([&] { return completion().has_value(); }, std::chrono::seconds(60)));
    EXPECT_EQ((*completion())["success"], false);
    // The countdown may disappear a little after the update reports its end, so this is polled. It
    // must also be gone before the second part, which expects exactly one countdown.
    ASSERT_TRUE(eventually([&] { return call("get_active_shutdown_sessions") == "[]"; }));
    EXPECT_EQ(sql("SELECT current_stage, is_active FROM auto_update_sessions"), "cancelled|0");

    // A user who cancels the countdown fails the update.
    ASSERT_EQ(call("start_manual_update", {{"profileUuid", uuid}, {"updateType", "game"}}), "null");
    ASSERT_TRUE(counting_down());
    const auto sessions = json::parse(call("get_active_shutdown_sessions"));
    ASSERT_EQ(sessions.size(), 1u);
    // A countdown is addressed by the profile's uuid, an underscore and its start time, so the id
    // has to be built from the listed session.
    const std::string session_id =
        uuid + "_" + std::to_string(sessions[0]["start_time"].get<std::uint64_t>());
    ASSERT_EQ(call("cancel_graceful_shutdown", {{"sessionId", session_id}}), "null");
    // Events from the first update are still in the list, so completion() would already have a
    // value here. Waiting for two entries and reading the last one selects the second update's
    // result.
    ASSERT_TRUE(
        eventually([&] { return pushed("auto_update_completed").size() == 2; }, std::chrono::seconds(60)));
    EXPECT_EQ(
        pushed("auto_update_completed").back(),
        json::parse(R"({"error":"Graceful shutdown was cancelled. Update process aborted.","success":false,
                  "profile_uuid":")" +
                    uuid + "\"}"));
    // The two ways of cancelling end differently: cancelling the update stores "cancelled" without
    // an error, while cancelling its countdown stores "failed" with the reason.
    EXPECT_EQ(sql("SELECT current_stage, error_message FROM auto_update_sessions ORDER BY id"),
              "cancelled|NULL\nfailed|Graceful shutdown was cancelled. Update process aborted.");

    // Neither update got as far as copying files or telling the server to exit.
    EXPECT_FALSE(fs::exists(robocopy_log));
    EXPECT_THAT(transcript(), ::testing::Not(HasSubstr("\"DoExit\"")));
    EXPECT_EQ(status_of(tracking_id), "Online");
    // Looks for the process itself as well, because the stored status alone would not prove that
    // the server still runs.
    EXPECT_TRUE(sm::find_server_pid(tracking_id, sm::take_game_process_snapshot()).has_value());
}

TEST_F(ManualUpdateApp, RowsLeftActiveByAnEarlierRunAreInterruptedAtLaunch) {
    // A second profile shows that the cleanup covers all active rows and not just one. Part of a
    // fresh tracking id makes its uuid differ from run to run.
    const std::string other = "update-app-other-" + database::new_tracking_id().substr(0, 8);
    const std::string other_tracking = database::new_tracking_id();
    {
        auto conn = database::Connection::open((app.home / database::kDatabaseFileName).string());
        ASSERT_TRUE(conn.ok());
        test::exec(*conn, "INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES ('" + other +
                              "', 'Other', '" + (app.home / "other").string() + "', '" + other_tracking +
                              "')");
        // Both rows are active, in the copying stage and dated now, so they look like updates in
        // full progress and not like old leftovers.
        for (const auto& [u, t] : {std::pair{uuid, tracking_id}, std::pair{other, other_tracking}})
            test::exec(
                *conn,
                "INSERT INTO auto_update_sessions (profile_uuid, tracking_id, update_type, start_time, "
                "is_active, current_stage) VALUES ('" +
                    u + "', '" + t +
                    "', 'game', CAST(strftime('%s', 'now') AS INTEGER), 1, "
                    "'updating_game')");
    }
    start_app();
    // Closed before the first command is answered: a page that reads at once sees no update under way.
    EXPECT_EQ(call("get_active_auto_update_sessions"), "[]");
    EXPECT_EQ(call("get_auto_update_progress", {{"profileUuid", uuid}}), "null");
    EXPECT_EQ(sql("SELECT current_stage, is_active FROM auto_update_sessions"),
              "interrupted|0\ninterrupted|0");
    EXPECT_THAT(app_log(app), HasSubstr("Found 2 stuck update sessions from previous run, cleaning up..."));
    EXPECT_TRUE(eventually([&] { return status_of(tracking_id) == "Offline"; }));
    EXPECT_TRUE(eventually([&] { return status_of(other_tracking) == "Offline"; }));
    // With nothing left to clean up, the command still succeeds.
    EXPECT_EQ(call("cleanup_stuck_update_sessions"), "null");
}

TEST_F(ManualUpdateApp, ALaunchClosesASessionWhoseCopyRunsOnButStartsNothingUntilTheCopyHasEnded) {
    // The manager that ran this update was killed while it copied, and the copy it started runs on.
    {
        auto conn = database::Connection::open((app.home / database::kDatabaseFileName).string());
        ASSERT_TRUE(conn.ok());
        test::exec(*conn,
                   "INSERT INTO auto_update_sessions (profile_uuid, tracking_id, update_type, start_time, "
                   "is_active, current_stage) VALUES ('" +
                       uuid + "', '" + tracking_id +
                       "', 'game', CAST(strftime('%s', 'now') AS INTEGER), 1, 'updating_game')");
    }
    fs::create_directories(cache / "ark_server");
    platform::ChildCommand copy_cmd(std::string(VAM_FAKES_DIR) + "/robocopy",
                                    {(cache / "ark_server").string(), server.install_path(), "/E", "/XO"});
    copy_cmd.env = {{"VAM_FAKE_ROBOCOPY_SLEEP_MS", "600000"}};
    auto copy = platform::ChildProcess::start(copy_cmd);
    ASSERT_TRUE(copy.ok()) << copy.error();

    start_app();
    // Waiting for this log line makes sure the launch has noticed the running copy before the
    // session row and the refusal to start are checked.
    ASSERT_TRUE(eventually([&] {
        return app_log(app).find("A file copy of the interrupted update still runs") != std::string::npos;
    }));
    // Its task died with the earlier run: the session is over, whatever the copy still does.
    ASSERT_TRUE(eventually([&] { return sql("SELECT is_active FROM auto_update_sessions") == "0"; }));
    EXPECT_EQ(sql("SELECT current_stage || '|' || error_message FROM auto_update_sessions"),
              "interrupted|The update was interrupted while it copied game files: verify the server's files "
              "before the next start");
    // Closing the session is not enough to allow a start: while the copy runs the command is
    // refused, and the process check confirms that no server was launched.
    EXPECT_EQ(call("start_server", {{"profileUuid", uuid}}), std::string("ERR ") + sm::kFilesBusyText);
    EXPECT_FALSE(sm::find_server_pid(tracking_id, sm::take_game_process_snapshot()).has_value());

    ASSERT_TRUE(copy->kill_group().ok());
    ASSERT_TRUE(eventually([&] {
        return app_log(app).find("The file copy of the interrupted update has ended") != std::string::npos;
    }));
    // Some files may be of the new build: the profile keeps the advice until its files are verified.
    EXPECT_EQ(call("start_server", {{"profileUuid", uuid}}),
              std::string("ERR ") + sm::kMixedInstallationAdvice);
    EXPECT_FALSE(sm::find_server_pid(tracking_id, sm::take_game_process_snapshot()).has_value());
}

}  // namespace
}  // namespace vam::testing
