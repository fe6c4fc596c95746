// Player management in the running application: two fake game servers started by its own start
// command (A with the plugin's pipe, three players and a maximum of 100; B over RCON with two),
// the counts pushed on /events, the player tables in its database file and the cached lists over
// its page server.
#include <gtest/gtest.h>

#include <thread>

#include "../fakes/ark_server/fake_ark_install.hpp"
#include "../support/database_fixture.hpp"
#include "database/profiles.hpp"
#include "platform/server_process.hpp"
#include "player_fixture.hpp"
#include "utils/install_paths.hpp"
#include "utils/process_match.hpp"
// After the fixtures, whose helpers name gtest's `testing` before vam::testing exists.
#include "../support/running_app.hpp"

namespace vam::testing {
namespace {

namespace fs = std::filesystem;
namespace sm = commands::server_management;

struct PlayerAppServer {
    std::unique_ptr<FakeArkServer> fake;
    std::string uuid, tracking_id;
};

class PlayerApp : public ::testing::Test {
  protected:
    void SetUp() override {
        a = add("uuid-a", {{"plugin_players", plugin_players()}, {"startup_delay_ms", 50}});
        a.fake->install_plugin("uuid-a", "tok-a");
        a.fake->write_launch_arguments({{"WinLiveMaxPlayers", "100"}});
        b = add("uuid-b", {{"players", {{{"name", "Bob"}, {"id", "b1"}}, {{"name", "Cat"}, {"id", "b2"}}}},
                           {"startup_delay_ms", 50}});
        {
            auto conn = database::init_database(db_path.string());
            ASSERT_TRUE(conn.ok()) << conn.error();
            for (auto* s : {&a, &b})
                test::exec(*conn, "INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES ('" +
                                      s->uuid + "', '" + s->uuid.substr(5) + "', '" +
                                      s->fake->install_path() + "', '" + s->tracking_id + "')");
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
        // The servers were started by the application: end them by their marker.
        for (auto* s : {&a, &b})
            for (int i = 0; i < 5; ++i) {
                auto pid = sm::find_server_pid(s->tracking_id, sm::take_game_process_snapshot());
                if (!pid) break;
                platform::force_kill_process(*pid);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
    }

    PlayerAppServer add(const std::string& uuid, const json& knobs) {
        PlayerAppServer s{std::make_unique<FakeArkServer>("player-app"), uuid, database::new_tracking_id()};
        s.fake->write_control(knobs);
        // The start copies the staged settings over the active ones.
        const auto staged = utils::staging_configs_dir(s.fake->install());
        fs::create_directories(staged);
        fs::copy_file(s.fake->config_dir() / "WindowsServer" / "GameUserSettings.ini",
                      staged / "GameUserSettings.ini");
        return s;
    }
    std::string sql(const std::string& query) {
        auto conn = database::Connection::open(db_path.string());
        if (!conn.ok()) return conn.error();
        (void)conn->execute_batch("PRAGMA busy_timeout = 5000");
        return test::query_rows(*conn, query);
    }

    RunningApp app;
    fs::path db_path = app.home / database::kDatabaseFileName;
    PlayerAppServer a, b;
    bool started = false;
};

TEST_F(PlayerApp, RunningServersAreCountedStoredAndCached) {
    ASSERT_TRUE(app.wait_for_out("Player management service started\n"));
    EventWatcher events(app.port(), app.token());
    for (auto* s : {&a, &b}) {
        auto [status, body] = app.invoke("start_server", R"({"profileUuid":")" + s->uuid + R"("})");
        ASSERT_EQ(status, 200) << body;
    }
    // The counts arrive with the first pass that finds the servers Online (passes are 30 s apart).
    const std::string a_frame = R"("payload":{"profile_uuid":"uuid-a","tracking_id":")" + a.tracking_id +
                                R"(","current_players":3,"max_players":100,"timestamp":)";
    const std::string b_frame = R"("payload":{"profile_uuid":"uuid-b","tracking_id":")" + b.tracking_id +
                                R"(","current_players":2,"max_players":70,"timestamp":)";
    ASSERT_TRUE(eventually([&] { return events.count(a_frame) > 0 && events.count(b_frame) > 0; },
                           std::chrono::seconds(90)));
    for (const auto& f : events.frames())
        if (f.find(a_frame) != std::string::npos) {
            EXPECT_EQ(f.rfind(R"({"event":"player-data-updated",)", 0), 0u) << f;
            EXPECT_NE(f.find(R"(,"success":true,"error_message":null}})"), std::string::npos) << f;
        }

    EXPECT_EQ(sql("SELECT eosid, name FROM player_storage ORDER BY eosid"),
              "a1|Rex\na2|Sam\na3|Ghost\nb1|\nb2|");
    EXPECT_EQ(sql("SELECT eosid, server_uuid, is_tribe_owner FROM player_server_data ORDER BY eosid"),
              "a1|uuid-a|1\na2|uuid-a|0");

    auto [status, body] = app.invoke("get_cached_online_players_command");
    ASSERT_EQ(status, 200) << body;
    auto cached = Json::parse(body);
    ASSERT_EQ(cached.size(), 2u) << body;
    EXPECT_NE(
        body.find(
            R"({"profile_uuid":"uuid-a","profile_name":"a","players":[{"name":"Rex","account_name":"rexacct",)"
            R"("eosid":"a1","index":0},)"),
        std::string::npos)
        << body;
    EXPECT_NE(body.find(R"("player_count":3,"max_players":100,"last_updated":)"), std::string::npos) << body;
}

}  // namespace
}  // namespace vam::testing
