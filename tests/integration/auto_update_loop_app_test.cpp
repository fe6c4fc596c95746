// The automatic update service in the running application, called over its page server as the pages
// call them, with the events read from /events: the check loop started at launch and by its command,
// and the update before a server start, on the fake game server with the SteamCMD, robocopy and mod
// web service stand-ins, on the real clock.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../support/loopback_http.hpp"
#include "commands/cmdline_commands/support.hpp"
#include "update_app_fixture.hpp"

namespace vam::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Read on the system clock, so its values can be set against the next check time that the
// application reports in milliseconds since the epoch.
std::uint64_t now_ms() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
}

// Sets up the application's state by writing to its database file directly, then drives it over
// the page server. Rows written before start_app() are there at launch; auto_updates() is also
// called while the application runs.
struct AutoUpdateApp : ManualUpdateApp {
    // Opens a connection of its own for one statement. A failed ASSERT here leaves this helper and
    // not the calling test, which then goes on with the failure recorded.
    void db_exec(const std::string& statement) {
        auto conn = database::Connection::open((app.home / database::kDatabaseFileName).string());
        ASSERT_TRUE(conn.ok()) << conn.error();
        test::exec(*conn, statement);
    }
    // The UPDATE has no WHERE clause and inserts nothing, so it relies on the settings row being
    // there already. auto_updates(true, 1) writes enabled = 1 and an interval of one minute.
    void auto_updates(bool enabled, int interval) {
        db_exec("UPDATE auto_update_settings SET enabled = " + std::to_string(enabled ? 1 : 0) +
                ", check_interval_minutes = " + std::to_string(interval));
    }
    // Turns on the update before a start for this fixture's profile and leaves the deletion of
    // mods off. The uuid is joined into the statement as text, so it must not hold a quote.
    void update_before_start() {
        db_exec(
            "INSERT INTO startup_settings (profile_uuid, enabled, delete_mods_before_start, "
            "update_before_start, "
            "created_at, updated_at) VALUES ('" +
            uuid + "', 1, 0, 1, '2025-01-01T00:00:00Z', '2025-01-01T00:00:00Z')");
    }
    // Returns the whole text, so comparing it with manifest("101") proves the full file was
    // replaced and not just that the build number appears in it.
    std::string installed_manifest() {
        return read_file(server.install() / "steamapps" / "appmanifest_2430930.acf");
    }
    fs::path cache_manifest() const { return cache / "ark_server" / "steamapps" / "appmanifest_2430930.acf"; }
    // "message@percentage" of the pre-start's own check events for this profile.
    std::vector<std::string> pre_start_steps() {
        // The loop pushes events of the same name, so both the profile and the message prefix are
        // needed to pick out the steps of a start.
        std::vector<std::string> out;
        for (const auto& p : pushed("auto_update_check_progress")) {
            if (p["profile_uuid"] != uuid) continue;
            const std::string m = p["message"];
            // Searching backwards from position 0 can match at the very start alone, which makes
            // this a prefix test.
            if (m.rfind("Pre-start:", 0) != 0) continue;
            // A message "Pre-start: Checking game cache..." at 20 percent becomes "Pre-start:
            // Checking game cache...@20", so one comparison covers text, percentage and order.
            out.push_back(m + "@" + std::to_string(p["progress_percentage"].get<int>()));
        }
        return out;
    }
};

TEST_F(AutoUpdateApp, TheLoopChecksTheOnlineServerAndUpdatesItsGameAndMods) {
    test::LoopbackHttp curseforge{200};
    db_exec("INSERT OR REPLACE INTO settings (key, value) VALUES ('curseforge_api_base_url', '" +
            curseforge.base() + "'), ('curseforge_api_key', 'loop-app-key')");
    // This date is the one the check compares with the release below. It must be the older of the
    // two, or no mod update would be pending.
    db_exec(
        "INSERT INTO mod_storage (mod_id, name, thumbnail_url, date_released, last_updated) VALUES ('123', "
        "'Mod 123', '', '', '2024-01-01T00:00:00Z')");
    // Puts mod 123 on this server's command line, which ties the stored mod to the server being
    // checked.
    ASSERT_TRUE(commands::set_cmdline_argument(server.install_path(), "mods", "123", true).ok());
    const json release = {{"id", 123},
                          {"name", "Mod 123"},
                          {"dateReleased", "2024-06-01T00:00:00Z"},
                          {"latestFiles", json::array({{{"fileSizeOnDisk", 1230}}})}};
    curseforge.set("/v1/mods", {200, json{{"data", json::array({release})}}.dump(), "application/json"});
    start_app();
    // Disabled at launch: the launch task says why it did not start.
    ASSERT_TRUE(app.wait_for_out("Auto-update service not started: Auto-update service is disabled"));
    // The command gives the same reason as the launch did, this time as an error to the caller.
    EXPECT_EQ(call("start_auto_update_service"), "ERR Auto-update service is disabled");
    start_server_online();

    // Written while the application runs. The start below succeeds where the one above was
    // refused, so the settings are read at each start and not kept from launch.
    auto_updates(true, 1);
    // Taken before the start so that it is a lower bound for the moment the next check is set.
    // With before = 1000 and after = 5000, the next time must lie between 61000 and 65000.
    const std::uint64_t before = now_ms();
    ASSERT_EQ(call("start_auto_update_service"), "null");
    EXPECT_EQ(call("start_auto_update_service"), "ERR Auto-update service is already running");
    EXPECT_EQ(call("get_auto_update_service_status"), "true");
    ASSERT_TRUE(app.wait_for_out("Starting update check cycle..."));
    // There is no next time while a cycle runs, so a value here means the first cycle is over and
    // its log lines can be checked without waiting.
    ASSERT_TRUE(
        eventually([&] { return call("get_auto_update_next_check") != "null"; }, std::chrono::seconds(120)));
    const std::uint64_t after = now_ms();
    const auto next = std::stoull(call("get_auto_update_next_check"));
    EXPECT_GE(next, before + 60000);
    EXPECT_LE(next, after + 60000);
    EXPECT_THAT(app_log(app), HasSubstr("Marked with 1 pending mod updates"));

    // The wait is long because the session shuts the server down, copies the build and starts the
    // server again, all on the real clock.
    ASSERT_TRUE(eventually([&] { return completion().has_value(); }, std::chrono::seconds(240)));
    EXPECT_EQ((*completion())["success"], true);
    EXPECT_EQ(sql("SELECT trigger_source, update_type, current_stage, previous_build_id, new_build_id FROM "
                  "auto_update_sessions"),
              "auto_update|combined|completed|100|101");
    EXPECT_EQ(installed_manifest(), manifest("101"));
    // Recorded once the server went Offline for the update.
    EXPECT_EQ(sql("SELECT last_updated FROM mod_storage WHERE mod_id = '123'"), "2024-06-01T00:00:00Z");
    // The end of the session does not yet mean that the new server process has been seen as
    // Online, so this is waited for separately.
    ASSERT_TRUE(eventually([&] { return status_of(tracking_id) == "Online"; }, std::chrono::seconds(60)));

    ASSERT_EQ(call("stop_auto_update_service"), "null");
    EXPECT_EQ(call("get_auto_update_next_check"), "null");
    EXPECT_EQ(call("get_auto_update_service_status"), "false");
    // An interval of 0 counts as one minute, and the time is set even though the loop has been
    // stopped. Because `after` was read much earlier, it can serve as a lower bound here but not
    // as an upper one.
    ASSERT_EQ(call("reschedule_auto_update_check", {{"newIntervalMinutes", 0}}), "null");
    const auto rescheduled = std::stoull(call("get_auto_update_next_check"));
    EXPECT_GE(rescheduled, after + 60000);
}

// The settings are written before the launch, so the launch itself starts the loop. The loop
// passes over the Offline server, which leaves the update to the start command alone.
TEST_F(AutoUpdateApp, AStartWithUpdateBeforeStartAppliesTheNewerBuildFirst) {
    auto_updates(true, 1);
    update_before_start();
    start_app();
    // Started at launch; the Offline server is not checked by the loop.
    ASSERT_TRUE(app.wait_for_out("Starting update check cycle..."));
    EXPECT_EQ(call("get_auto_update_service_status"), "true");
    EXPECT_EQ(call("start_auto_update_service"), "ERR Auto-update service is already running");

    ASSERT_EQ(call("start_server", {{"profileUuid", uuid}}), "null");
    ASSERT_TRUE(eventually([&] { return status_of(tracking_id) == "Online"; }, std::chrono::seconds(90)));
    EXPECT_EQ(installed_manifest(), manifest("101"));
    // The whole list is compared, so a missing, repeated or reordered step fails the test. The
    // game copy is announced at 70, after both checks, and 100 comes with success.
    EXPECT_EQ(pre_start_steps(),
              (std::vector<std::string>{
                  "Pre-start: Checking for updates...@0", "Pre-start: Checking game cache...@20",
                  "Pre-start: Checking mod updates...@50", "Pre-start: Applying game update...@70",
                  "Pre-start: Update applied successfully@100"}));
    // The type is "game" and not "combined" since no mod is seeded in this test. The final 0 shows
    // that the row is no longer active, so it cannot block a later update.
    EXPECT_EQ(sql("SELECT trigger_source, update_type, current_stage, previous_build_id, new_build_id, "
                  "is_active FROM auto_update_sessions"),
              "startup_settings|game|completed|100|101|0");
    EXPECT_THAT(app_log(app), HasSubstr("Pre-start updates applied successfully"));
}

// The automatic update settings are left untouched, so the update comes from the shutdown's own
// request and not from the check loop. The trigger recorded in the session tells the two apart.
TEST_F(AutoUpdateApp, AGracefulShutdownAskedToCheckAppliesTheUpdate) {
    start_app();
    start_server_online();
    // The reply is the shutdown session's id.
    ASSERT_THAT(call("start_graceful_shutdown",
                     {{"profileUuid", uuid}, {"restartOnComplete", false}, {"checkForUpdates", true}}),
                StartsWith("\"" + uuid + "_"));
    ASSERT_TRUE(eventually(
        [&] {
            return sql("SELECT trigger_source || ':' || current_stage FROM auto_update_sessions") ==
                   "shutdown_update_check:completed";
        },
        std::chrono::seconds(240)));
    EXPECT_EQ(installed_manifest(), manifest("101"));
    // The line follows the session's last write, once the update call has returned.
    EXPECT_TRUE(eventually(
        [&] { return app_log(app).find("Updates applied for profile " + uuid) != std::string::npos; },
        std::chrono::seconds(30)))
        << app_log(app);
}

struct MixedCase {
    const char* name;
    // Kept as text because it is handed over in an environment variable.
    const char* exit_code;
    bool starts;
};

// A case prints as its name, so the test's listing is the same from build to build.
void PrintTo(const MixedCase& c, std::ostream* os) {
    *os << c.name;
}

struct PreStartCopyFailure : AutoUpdateApp, ::testing::WithParamInterface<MixedCase> {};

// Both cases end in a failed session, but the start depends on what the copy left behind. After
// exit code 8 nothing was replaced, so the old build is still whole and is launched. After 9,
// which is 8 plus robocopy's bit 1 for copied files, old and new files may be mixed, so the start
// is refused.
TEST_P(PreStartCopyFailure, StopsTheStartOnlyWhenFilesWereReplaced) {
    // Must come before start_app(), since a process gets its environment when it is created.
    app.env.emplace_back("VAM_FAKE_ROBOCOPY_EXIT", GetParam().exit_code);
    update_before_start();
    start_app();
    const std::string reply = call("start_server", {{"profileUuid", uuid}});
    // Read without waiting: the start command answers after the update attempt has ended, so the
    // row already has its final stage.
    EXPECT_EQ(sql("SELECT trigger_source || ':' || current_stage FROM auto_update_sessions"),
              "startup_settings:failed");
    // The manifest stays at build 100 in both cases, so it cannot show by itself whether other
    // files were replaced.
    EXPECT_EQ(installed_manifest(), manifest("100"));
    if (GetParam().starts) {
        EXPECT_EQ(reply, "null");
        EXPECT_TRUE(eventually([&] { return status_of(tracking_id) == "Online"; }, std::chrono::seconds(90)));
        EXPECT_THAT(app_log(app), HasSubstr("Pre-start update check failed: Pre-start game update failed"));
    } else {
        EXPECT_THAT(reply,
                    StartsWith("ERR Pre-start game update failed: Failed to copy files after 3 attempts"));
        EXPECT_THAT(reply, HasSubstr("verify the server's files"));
        EXPECT_TRUE(eventually([&] { return status_of(tracking_id) == "Offline"; }));
        // Looks for the process as well, because an Offline status alone would not prove that no
        // game server was launched.
        EXPECT_FALSE(sm::find_server_pid(tracking_id, sm::take_game_process_snapshot()).has_value());
    }
}

// The names become part of the test names, where GoogleTest accepts letters, digits and
// underscores but no spaces.
INSTANTIATE_TEST_SUITE_P(Copy, PreStartCopyFailure,
                         ::testing::Values(MixedCase{"NothingReplacedLaunchesTheOldBuild", "8", true},
                                           MixedCase{"FilesReplacedStopTheStart", "9", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vam::testing
