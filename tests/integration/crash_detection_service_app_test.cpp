// Crash detection in the running application: a fake game server in a temporary installation,
// configured and started over the page server, stopped by the operator (no crash), then crashing
// with a crash-stack file twice: the first crash is recorded, alerted to a loopback webhook with the
// file's text, archived and restarted; the second, past the limit of one restart, is not restarted.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "../fakes/ark_server/fake_ark_install.hpp"
#include "../support/database_fixture.hpp"
#include "../support/loopback_http.hpp"
#include "database/profiles.hpp"
#include "platform/server_process.hpp"
#include "utils/install_paths.hpp"
#include "utils/process_match.hpp"
// After the fixtures, whose helpers name gtest's `testing` before vam::testing exists.
#include "../support/running_app.hpp"

namespace vam::testing {
namespace {

namespace fs = std::filesystem;
namespace sm = commands::server_management;
using namespace std::chrono_literals;

// Runs one fake server and one profile against the whole application. The test steers it through
// page commands and the server's control file, and reads the results from the application's
// output, the event rows, the webhook and the disk.
class CrashWatchApp : public ::testing::Test {
  protected:
    void SetUp() override {
        fake = std::make_unique<FakeArkServer>("crash-app");
        fake->write_control({{"startup_delay_ms", 50}});
        const auto staged = utils::staging_configs_dir(fake->install());
        fs::create_directories(staged);
        fs::copy_file(fake->config_dir() / "WindowsServer" / "GameUserSettings.ini",
                      staged / "GameUserSettings.ini");
        // Fresh ids on each run matter because `pid` searches the machine's real processes by
        // tracking id: a server left over from another run must not match.
        uuid = "crash-app-" + database::new_tracking_id().substr(0, 8);
        tracking_id = database::new_tracking_id();
        {
            // The block ends the connection before the application opens the same database file.
            auto conn = database::init_database(db_path.string());
            ASSERT_TRUE(conn.ok()) << conn.error();
            test::exec(*conn, "INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES ('" +
                                  uuid + "', 'Isle', '" + fake->install_path() + "', '" + tracking_id + "')");
        }
        // Port 0 lets the system pick a free port, so parallel runs don't collide; the address is
        // then taken from the application.
        app.start({"--no-window", "--port", "0"});
        // Set before the assertion on the address, so that TearDown also stops an application that
        // started without giving one. If SetUp fails earlier, there is nothing to terminate.
        started = true;
        ASSERT_FALSE(app.ui_url().empty()) << app.out() << app.err();
    }
    void TearDown() override {
        if (HasFailure()) ADD_FAILURE() << app.out() << app.err();
        if (started) {
            // The application goes first. While it runs, its crash watch could take the kill below
            // for a crash and start the server again.
            EXPECT_TRUE(app.terminate().ok());
            EXPECT_EQ(app.wait_exit(), 0);
        }
        // Looks again after each kill, since the process may take a moment to disappear; gives up
        // after five rounds.
        for (int i = 0; i < 5; ++i) {
            auto p = pid();
            if (!p) break;
            platform::force_kill_process(*p);
            std::this_thread::sleep_for(50ms);
        }
    }
    std::optional<std::uint32_t> pid() {
        return sm::find_server_pid(tracking_id, sm::take_game_process_snapshot());
    }
    Json ok(const std::string& command, const Json& args) {
        auto [status, body] = app.invoke(command, args.dump());
        // EXPECT, not ASSERT, because ASSERT needs a function that returns void. The caller gets a
        // null Json instead.
        EXPECT_EQ(status, 200) << command << ": " << body;
        return status == 200 ? Json::parse(body) : Json();
    }
    // Works only on a server that has already read its control file, so callers wait for the start
    // count to rise first. A server that finds the crash entry when it starts doesn't crash, which
    // keeps the restarted one alive.
    void crash_with(const std::string& file, const std::string& text) {
        fake->write_control({{"startup_delay_ms", 50}, {"crash", {{"file", file}, {"text", text}}}});
    }
    std::size_t count_out(const std::string& s) {
        const auto t = app.out();
        std::size_t n = 0;
        for (auto at = t.find(s); at != std::string::npos; at = t.find(s, at + 1)) ++n;
        return n;
    }

    RunningApp app;
    // Built from `app.home`, so `app` has to be declared before it.
    fs::path db_path = app.home / database::kDatabaseFileName;
    std::unique_ptr<FakeArkServer> fake;
    std::string uuid, tracking_id;
    bool started = false;
};

TEST_F(CrashWatchApp, ACrashIsRecordedAlertedArchivedAndRestartedOnceWithinItsLimit) {
    ASSERT_TRUE(app.wait_for_out("Crash detection monitoring service started\n"));
    test::LoopbackHttp hook;
    const std::string hook_url = hook.url("/api/webhooks/1/very-secret-token");
    // Interval and grace period of 0 make a check due at each pass of the watch, and one allowed
    // attempt puts the second crash over the limit.
    ok("update_crash_detection_settings", {{"profileUuid", uuid},
                                           {"request",
                                            {{"enabled", true},
                                             {"discord_webhook_url", hook_url},
                                             {"check_interval_secs", 0},
                                             {"auto_restart_enabled", true},
                                             {"max_restart_attempts", 1},
                                             {"restart_window_minutes", 15},
                                             {"grace_period_secs", 0},
                                             {"ping_everyone", false},
                                             {"detect_terminated", true},
                                             {"detect_hung", true},
                                             {"offline_restart_enabled", false},
                                             {"auto_restart_hung_enabled", false}}}});

    // Stopped by the operator: no crash.
    ok("start_server", {{"profileUuid", uuid}});
    ASSERT_TRUE(eventually([&] { return pid().has_value(); }, 20s));
    // The server must be under watch before it is stopped; otherwise no check would see it go, and
    // the absence of a crash would prove nothing.
    ASSERT_TRUE(app.wait_for_out("Auto-registering server for crash detection: Isle (" + uuid + ")"));
    ok("stop_server", {{"trackingId", tracking_id}});
    ASSERT_TRUE(app.wait_for_out("Process gone but user initiated shutdown - NOT a crash"));
    EXPECT_EQ(ok("get_crash_events_by_profile", {{"profileUuid", uuid}}).size(), 0u);
    EXPECT_EQ(app.out().find("Attempting to restart crashed server"), std::string::npos);

    ok("start_server", {{"profileUuid", uuid}});
    ASSERT_TRUE(eventually([&] { return pid().has_value(); }, 20s));
    // A restart is recognised by a different process id, so the current one is kept.
    const auto first = *pid();
    // Once the server has read its knobs: a crash it starts with is not one it has.
    ASSERT_TRUE(eventually([&] { return fake->count("start") >= 2; }, 20s));
    crash_with("ShooterGame_1.crashstack", "Assertion failed: world tick");
    ASSERT_TRUE(app.wait_for_out("🚨 CRASH DETECTED for Isle: Server Terminated (Crashstack)\n", 60s));
    ASSERT_TRUE(eventually([&] { return pid() && *pid() != first; }, 30s));
    auto rows = ok("get_crash_events_by_profile", {{"profileUuid", uuid}});
    // ASSERT, because the lines below index into the rows.
    ASSERT_EQ(rows.size(), 1u) << rows.dump();
    EXPECT_EQ(rows[0]["crash_type"], "terminated_with_crashstack");
    EXPECT_EQ(rows[0]["auto_restarted"], true);
    EXPECT_EQ(rows[0]["restart_attempt"], 1);
    const auto logs = fake->log_path().parent_path();
    EXPECT_TRUE(fs::exists(logs / "archived_crashes" / "ShooterGame_1.crashstack"));
    // The alert may arrive after the restart, so it is waited for.
    ASSERT_TRUE(eventually([&] { return hook.requests().size() == 1; }));
    const auto embed = hook.requests()[0].json()["embeds"][0];
    EXPECT_EQ(embed["title"], "🚨 Server Crash Detected: Isle");
    EXPECT_NE(embed["description"].get<std::string>().find("Assertion failed: world tick"),
              std::string::npos);

    // Past the limit of one restart in the window.
    ASSERT_TRUE(eventually([&] { return fake->count("start") >= 3; }, 20s));
    crash_with("ShooterGame_2.crashstack", "second");
    ASSERT_TRUE(app.wait_for_out("Auto-restart disabled or max attempts reached for Isle\n", 60s));
    rows = ok("get_crash_events_by_profile", {{"profileUuid", uuid}});
    ASSERT_EQ(rows.size(), 2u) << rows.dump();
    // Both events can carry the same second, so the larger id decides which is the later one.
    const auto& latest = rows[0]["id"] > rows[1]["id"] ? rows[0] : rows[1];
    EXPECT_EQ(latest["auto_restarted"], false);
    // A crash that isn't answered with a restart is stored as attempt 0, not as attempt 2.
    EXPECT_EQ(latest["restart_attempt"], 0);
    ASSERT_TRUE(eventually([&] { return hook.requests().size() == 2; }));
    EXPECT_NE(hook.requests()[1].json()["embeds"][0]["description"].get<std::string>().find(
                  "No (manual intervention required)"),
              std::string::npos);
    // Nothing brought the server back after the second crash.
    EXPECT_FALSE(pid().has_value());

    // The webhook address is a secret: in no output and no log line.
    EXPECT_EQ(app.out().find("very-secret-token"), std::string::npos);
    EXPECT_EQ(app.err().find("very-secret-token"), std::string::npos);
    for (const auto& f : fs::directory_iterator(app.home / "logs")) {
        std::ifstream in(f.path(), std::ios::binary);
        // The extra parentheses keep this from being parsed as a function declaration.
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text.find("very-secret-token"), std::string::npos) << f.path();
    }
}

}  // namespace
}  // namespace vam::testing
