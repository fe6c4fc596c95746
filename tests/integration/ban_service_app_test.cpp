// Bans in the running application: a ban made over its page server reaches the fake game server
// it started as "BanPlayer", the banned player that server lists is kicked, both are pushed on
// /events, and an unban goes out the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "../fakes/ark_server/fake_ark_install.hpp"
#include "../support/database_fixture.hpp"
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
using nlohmann::json;

const std::string E = "0123456789abcdef0123456789abcdef";

TEST(BanApp, ABanReachesTheRunningServerAndItsBannedPlayerIsKicked) {
    RunningApp app;
    FakeArkServer server("ban-app");
    server.write_control({{"players", {{{"name", "Bob"}, {"id", E}}}}, {"startup_delay_ms", 50}});
    const auto staged = utils::staging_configs_dir(server.install());
    fs::create_directories(staged);
    fs::copy_file(server.config_dir() / "WindowsServer" / "GameUserSettings.ini",
                  staged / "GameUserSettings.ini");
    const auto tracking_id = database::new_tracking_id();
    const auto db_path = app.home / database::kDatabaseFileName;
    {
        auto conn = database::init_database(db_path.string());
        ASSERT_TRUE(conn.ok()) << conn.error();
        test::exec(*conn,
                   "INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES ('uuid-a', 'A', '" +
                       server.install_path() + "', '" + tracking_id + "')");
    }
    app.start({"--no-window", "--port", "0"});
    ASSERT_FALSE(app.ui_url().empty()) << app.out() << app.err();
    struct Cleanup {
        RunningApp& app;
        std::string tracking_id;
        ~Cleanup() {
            (void)app.terminate();
            app.wait_exit();
            for (int i = 0; i < 5; ++i) {
                auto pid = sm::find_server_pid(tracking_id, sm::take_game_process_snapshot());
                if (!pid) break;
                platform::force_kill_process(*pid);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
    } cleanup{app, tracking_id};

    ASSERT_TRUE(app.wait_for_out("Ban service started\n")) << app.out() << app.err();
    EventWatcher events(app.port(), app.token());
    auto [status, body] = app.invoke("start_server", R"({"profileUuid":"uuid-a"})");
    ASSERT_EQ(status, 200) << body;

    std::tie(status, body) = app.invoke("ban_player", json{{"request",
                                                            {{"player_name", "Bob"},
                                                             {"eosid", E},
                                                             {"ban_reason", "griefing"},
                                                             {"ban_duration", 3600},
                                                             {"is_permanent", false},
                                                             {"server_uuids", json::array()}}}}
                                                          .dump());
    ASSERT_EQ(status, 200) << body;
    EXPECT_EQ(body, R"("Player banned successfully. Ban ID: 1")");

    auto sent = [&](const std::string& command) {
        auto c = server.commands();
        return std::count(c.begin(), c.end(), command);
    };
    ASSERT_TRUE(eventually([&] { return sent("BanPlayer " + E) == 1 && sent("kickplayer " + E) >= 1; },
                           std::chrono::seconds(120)))
        << app.out() << app.err();
    EXPECT_TRUE(app.wait_for_out("Executed ban command for server A: BanPlayer " + E + "\n"));
    EXPECT_TRUE(app.wait_for_out("Kicked banned player Bob from server A\n"));
    EXPECT_TRUE(eventually([&] {
        return events.count(R"({"event":"ban_command_executed","payload":{"command":"BanPlayer )" + E +
                            R"(","eosid":")" + E + R"(","server_uuid":"uuid-a","success":true}})") == 1 &&
               events.count(
                   R"({"event":"banned_player_kicked","payload":{"ban_reason":"griefing","eosid":")" + E +
                   R"(","player_name":"Bob","server_uuid":"uuid-a"}})") >= 1;
    }));

    std::tie(status, body) =
        app.invoke("unban_player", json{{"request", {{"eosid", E}, {"server_uuids", "all"}}}}.dump());
    ASSERT_EQ(status, 200) << body;
    EXPECT_EQ(body, R"("Player unbanned successfully")");
    ASSERT_TRUE(eventually([&] { return sent("UnbanPlayer " + E) == 1; }, std::chrono::seconds(120)))
        << app.out() << app.err();
}

}  // namespace
}  // namespace vam::testing
