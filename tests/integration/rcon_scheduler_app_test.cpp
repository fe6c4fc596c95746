// Commands at server start in the running application: a start-up row runs its grace period after
// `start_server` brings a fake game server Online, and a restart within the repeat window skips it;
// a row whose tracking cannot be written is reported under the profile's name.
#include <gtest/gtest.h>

#include <regex>

#include "../support/database_fixture.hpp"
#include "app_server_support.hpp"
#include "database/profiles.hpp"
#include "model/json.hpp"
// After the fixtures, whose helpers name gtest's `testing` before vam::testing exists.
#include "../support/running_app.hpp"

namespace vam::testing {
namespace {

std::int64_t wall_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The receipt times (ms, wall clock) of one console command on a server.
std::vector<std::int64_t> receipts(const FakeArkServer& s, const std::string& command) {
    std::vector<std::int64_t> out;
    for (const auto& l : s.transcript())
        if (l["channel"] == "rcon" && l["command"] == command)
            out.push_back(l["time_ms"].get<std::int64_t>());
    return out;
}

TEST(RconSchedulerApp, AStartupCommandRunsItsGraceAfterOnlineAndNotAgainOnARestartWithinTheWindow) {
    RunningApp app;
    FakeArkServer server("startup-cmd-app");
    server.write_control({{"startup_delay_ms", 50}});
    stage_game_user_settings(server);
    const auto tracking_id = database::new_tracking_id();
    const std::string uuid = "startup-app-" + tracking_id.substr(0, 12);
    const auto db_path = app.home / database::kDatabaseFileName;
    {
        auto conn = database::init_database(db_path.string());
        ASSERT_TRUE(conn.ok()) << conn.error();
        test::exec(*conn, "INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES ('" + uuid +
                              "', 'Island', '" + server.install_path() + "', '" + tracking_id + "')");
    }
    ServerProcessCleanup cleanup{tracking_id};
    auto sql = [&](const std::string& query) {
        auto conn = database::Connection::open(db_path.string());
        if (!conn.ok()) return conn.error();
        (void)conn->execute_batch("PRAGMA busy_timeout = 5000");
        return test::query_rows(*conn, query);
    };
    auto status = [&] {
        auto [code, body] = app.invoke("get_all_server_statuses");
        if (code != 200) return std::string();
        auto all = json_parse_value(body);
        if (!all.ok() || !all->contains(tracking_id)) return std::string();
        return (*all)[tracking_id]["status"].get<std::string>();
    };
    auto invoke_ok = [&](const std::string& command, const Json& args) {
        auto [code, body] = app.invoke(command, args.dump());
        EXPECT_EQ(code, 200) << command << ": " << body;
    };

    app.start({"--no-window", "--port", "0"});
    ASSERT_FALSE(app.ui_url().empty()) << app.out() << app.err();
    invoke_ok("create_rcon_scheduled_command", {{"request",
                                                 {{"command", "Broadcast welcome"},
                                                  {"target_type", "individual"},
                                                  {"profile_uuids", {uuid}},
                                                  {"schedule_type", "startup"},
                                                  {"schedule_value", {{"grace_period_seconds", 2}}}}}});
    const std::string id = sql("SELECT id FROM rcon_scheduled_commands");

    // Only a registered server goes through Starting, the change that calls the handler; the
    // launch registers the stored profiles a moment after the page server is up.
    ASSERT_TRUE(app.wait_for_out("Registered profile 'Island' with server status service\n")) << app.out();
    const auto asked = wall_ms();
    invoke_ok("start_server", {{"profileUuid", uuid}});
    ASSERT_TRUE(eventually([&] { return status() == "Online"; }, std::chrono::seconds(60)))
        << app.out() << app.err();
    // The fake's log says whether it listened on its RCON port ("RCON Port: N") or why not.
    auto fake_log = [&] {
        std::string text;
        for (const auto& line : server.log_lines()) text += line + "\n";
        return text;
    };
    ASSERT_TRUE(
        eventually([&] { return !receipts(server, "Broadcast welcome").empty(); }, std::chrono::seconds(60)))
        << app.out() << app.err() << fake_log();
    EXPECT_GE(receipts(server, "Broadcast welcome").front() - asked, 2000);
    std::size_t at = 0;
    const std::string out = app.out();
    for (const std::string& line :
         {"=== STARTUP HANDLER CALLED for server: " + uuid + " ===",
          "Scheduling startup command 'Broadcast welcome' for server " + uuid + " to execute in 2 seconds",
          "Executing startup command 'Broadcast welcome' for server " + uuid}) {
        at = out.find(line + "\n", at);
        ASSERT_NE(at, std::string::npos) << line << "\n" << out;
    }
    ASSERT_TRUE(eventually(
        [&] { return sql("SELECT IFNULL(last_run_at, 'NULL') FROM rcon_scheduled_commands") != "NULL"; }));
    EXPECT_EQ(json_parse_value(sql("SELECT startup_tracking FROM rcon_scheduled_commands"))->contains(uuid),
              true);

    // A second start-up row whose tracking the database refuses to take: the handler's failure
    // names the profile. It is older, so the first row is handled before it.
    {
        auto conn = database::Connection::open(db_path.string());
        ASSERT_TRUE(conn.ok());
        (void)conn->execute_batch("PRAGMA busy_timeout = 5000");
        test::exec(
            *conn,
            "INSERT INTO rcon_scheduled_commands (profile_uuids, command, schedule_type, schedule_value, "
            "created_at, next_run_at) VALUES ('[\"" +
                uuid +
                "\"]', 'Broadcast refused', 'startup', '{}', 1, 0);"
                "CREATE TRIGGER refuse_tracking BEFORE UPDATE OF startup_tracking ON rcon_scheduled_commands "
                "WHEN NEW.command = 'Broadcast refused' BEGIN SELECT RAISE(ABORT, 'tracking refused'); END");
    }

    // Shut down at once and started again, well within the 300 s window.
    invoke_ok("immediate_shutdown_server",
              {{"profileUuid", uuid}, {"restartOnComplete", true}, {"checkForUpdates", false}});
    const std::string skipped = "Skipping startup command " + id + " for " + uuid + " - already executed ";
    ASSERT_TRUE(app.wait_for_out(skipped, std::chrono::seconds(120))) << app.out() << app.err();
    ASSERT_TRUE(eventually([&] {
        return app.err().find("Failed to handle server startup commands for " + uuid +
                              ": Failed to update startup tracking: ") != std::string::npos;
    })) << app.err();
    std::smatch m;
    const std::string later = app.out();
    ASSERT_TRUE(std::regex_search(later, m, std::regex(skipped + R"((\d+) seconds ago\n)")));
    EXPECT_LT(std::stoi(m[1]), 300);
    EXPECT_EQ(status(), "Online");
    EXPECT_EQ(receipts(server, "Broadcast welcome").size(), 1u);
    EXPECT_TRUE(receipts(server, "Broadcast refused").empty());

    ASSERT_TRUE(app.terminate().ok());
    EXPECT_EQ(app.wait_exit(), 0);
}

}  // namespace
}  // namespace vam::testing
