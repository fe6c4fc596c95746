// The RCON manager in the running application, called over its page server: a console command to
// all three servers (one refusing RCON), its history and game-log rows in the database file, and
// the "rcon-game-log" events on /events.
#include <gtest/gtest.h>

#include "../fakes/ark_server/fake_ark_install.hpp"
#include "../support/database_fixture.hpp"
#include "database/profiles.hpp"
// After the fixtures, whose helpers name gtest's `testing` before vam::testing exists.
#include "../support/running_app.hpp"

namespace vam::testing {
namespace {

namespace fs = std::filesystem;

class RconManagerApp : public ::testing::Test {
  protected:
    void SetUp() override {
        c.write_control({{"rcon_refuse", true}});
        a.start();
        b.start();
        c.start({}, false);
        {
            auto conn = database::init_database(db_path.string());
            ASSERT_TRUE(conn.ok()) << conn.error();
            int i = 0;
            for (auto* s : {&a, &b, &c}) {
                const std::string n(1, static_cast<char>('a' + i++));
                test::exec(*conn,
                           "INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES ('uuid-" + n +
                               "', '" + n + "', '" + s->install_path() + "', '" +
                               database::new_tracking_id() + "')");
            }
        }
        app.start({"--no-window", "--port", "0"});
        started = true;
        ASSERT_FALSE(app.ui_url().empty()) << app.out() << app.err();
    }
    void TearDown() override {
        if (HasFailure()) ADD_FAILURE() << app.out() << app.err();
        if (started) {
            EXPECT_TRUE(app.terminate().ok());
            EXPECT_EQ(app.wait_exit(), 0);
        }
    }
    std::string sql(const std::string& query) {
        auto conn = database::Connection::open(db_path.string());
        if (!conn.ok()) return conn.error();
        (void)conn->execute_batch("PRAGMA busy_timeout = 5000");
        return test::query_rows(*conn, query);
    }

    FakeArkServer a{"mgr-app"}, b{"mgr-app"}, c{"mgr-app"};
    RunningApp app;
    fs::path db_path = app.home / database::kDatabaseFileName;
    bool started = false;
};

TEST_F(RconManagerApp, BroadcastOverThePageServer) {
    EventWatcher events(app.port(), app.token());
    auto [status, body] = app.invoke("execute_rcon_manager_command",
                                     R"({"request":{"command":"ListPlayers","execution_type":null}})");
    ASSERT_EQ(status, 200) << body;
    EXPECT_EQ(
        body.rfind(R"({"success":true,"results":{"uuid-a":{"success":true,"response":"No Players Connected",)"
                   R"("error":null,"profile_name":"a"},)",
                   0),
        0u)
        << body;
    EXPECT_NE(body.find(R"("uuid-c":{"success":false,"response":"","error":"Failed to create RCON client: )"),
              std::string::npos)
        << body;

    EXPECT_EQ(sql("SELECT IFNULL(profile_uuid, 'NULL'), response, success, execution_type FROM "
                  "rcon_command_history "
                  "ORDER BY id LIMIT 1"),
              "NULL|Broadcast command sent to 3 servers|1|manual");
    EXPECT_EQ(sql("SELECT profile_uuid, success FROM rcon_command_history WHERE profile_uuid IS NOT NULL "
                  "ORDER BY profile_uuid"),
              "uuid-a|1\nuuid-b|1\nuuid-c|0");
    // Each server's outcome line is stamped a second after its command line.
    EXPECT_EQ(sql("SELECT l.profile_uuid, l.log_type FROM rcon_game_logs l JOIN rcon_game_logs cmd ON "
                  "cmd.profile_uuid = l.profile_uuid AND cmd.log_type = 'command' AND "
                  "cmd.log_content = 'COMMAND: ListPlayers' AND l.timestamp = cmd.timestamp + 1 ORDER BY "
                  "l.profile_uuid"),
              "uuid-a|command_response\nuuid-b|command_response\nuuid-c|command_error");
    EXPECT_EQ(sql("SELECT COUNT(*) FROM rcon_game_logs"), "6");
    ASSERT_TRUE(
        eventually([&] { return events.count(R"({"event":"rcon-game-log","payload":{"log_content":)") == 6; },
                   std::chrono::seconds(30)))
        << ::testing::PrintToString(events.frames());
}

}  // namespace
}  // namespace vam::testing
