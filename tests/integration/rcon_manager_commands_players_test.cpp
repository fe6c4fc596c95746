// The RCON manager's player views: the detailed view from the player service's cache with the
// status service's word for servers it has no list of, and the count view over RCON.
#include "commands/rcon_manager_commands.hpp"
#include "player_fixture.hpp"
#include "services/server_status_service.hpp"

namespace vam::testing {
namespace {

class RconManagerPlayers : public PlayerService {
  protected:
    void SetUp() override {
        PlayerService::SetUp();
        status = std::make_shared<ServerStatusService>(app, markers, nullptr);
        state->manage<PlayerManagementService>(service);
        state->manage<ServerStatusService>(status);
    }
    // Entries by profile uuid.
    std::map<std::string, Json> entries(const std::string& command, const std::string& message) {
        auto reply = call_ok(command, Json::object());
        EXPECT_EQ(reply["success"], true);
        EXPECT_EQ(reply["message"], message);
        std::map<std::string, Json> out;
        for (const auto& e : reply["data"]) out[e["profile_uuid"].get<std::string>()] = e;
        return out;
    }
    std::shared_ptr<ServerStatusService> status;
    TempDir installs{"mgr-installs"};
};

TEST_F(RconManagerPlayers, DetailedViewComesFromTheCacheOrSaysWhyNot) {
    const auto empty_install = (installs.path() / "empty").string();
    std::filesystem::create_directories(empty_install);
    add_profile("uuid-c", "Stopped", empty_install, "track-c");
    add_profile("uuid-d", "Gone", (installs.path() / "missing").string(), "track-d");
    add_profile("uuid-e", "Booting", empty_install, "track-e");
    add_profile("uuid-f", "Broken", empty_install, "track-f");
    set_status("track-f", ServerStatus::Online);  // its list cannot be read: a failed record
    block_on(service->refresh_pass());
    // The status service knows D and E as Online (after its own first look found no process); a
    // missing folder says "not installed" all the same.
    status->register_server("track-d", "Gone", std::nullopt);
    status->register_server("track-e", "Booting", empty_install);
    ASSERT_TRUE(eventually([&] { return status->first_detections_done() >= 2; }, 30s));
    ASSERT_TRUE(status->update_status("track-d", ServerStatus::Online).ok());
    ASSERT_TRUE(status->update_status("track-e", ServerStatus::Online).ok());

    auto body = body_ok("get_all_detailed_player_info", Json::object());
    EXPECT_NE(
        body.find(R"({"current_count":2,"error":null,"max_count":70,"players":[{"account_name":"Bob",)"),
        std::string::npos)
        << body;
    auto e = entries("get_all_detailed_player_info", "Detailed player information retrieved successfully");
    ASSERT_EQ(e.size(), 6u);
    EXPECT_EQ(e["uuid-a"]["profile_name"], "A");
    EXPECT_EQ(e["uuid-a"]["current_count"], 3);
    EXPECT_EQ(e["uuid-a"]["max_count"], 100);
    EXPECT_EQ(e["uuid-a"]["players"][0],
              json_sorted(Json{{"name", "Rex"}, {"account_name", "rexacct"}, {"eosid", "a1"}, {"index", 0}}));
    EXPECT_EQ(e["uuid-b"]["players"].size(), 2u);
    EXPECT_EQ(e["uuid-b"]["success"], true);
    for (const auto& [uuid, reason] :
         std::vector<std::pair<std::string, std::string>>{{"uuid-c", "Server is not online"},
                                                          {"uuid-d", "Server not installed"},
                                                          {"uuid-e", "No cached data available yet"}}) {
        EXPECT_EQ(e[uuid]["error"], reason) << uuid;
        EXPECT_EQ(e[uuid]["success"], false) << uuid;
        EXPECT_EQ(e[uuid]["max_count"], 70) << uuid;
        EXPECT_EQ(e[uuid]["players"], Json::array()) << uuid;
    }
    EXPECT_EQ(e["uuid-f"]["success"], false);
    EXPECT_TRUE(e["uuid-f"]["error"].is_string());
    EXPECT_NE(e["uuid-f"]["error"], "Server is not online");
}

TEST_F(RconManagerPlayers, CountViewAsksEveryServerOverRcon) {
    add_profile("uuid-c", "Stopped", (installs.path() / "missing").string(), "track-c");
    auto e = entries("get_all_player_info", "Player information retrieved successfully");
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e["uuid-b"]["current_count"], 2);
    EXPECT_EQ(e["uuid-b"]["max_count"], 70);  // not the server's own limit
    EXPECT_EQ(e["uuid-b"]["players"], Json::array());
    EXPECT_EQ(e["uuid-a"]["max_count"], 70);
    EXPECT_EQ(e["uuid-c"]["success"], false);
    EXPECT_EQ(e["uuid-c"]["max_count"], 0);
    EXPECT_EQ(e["uuid-c"]["error"].get<std::string>().rfind("GameUserSettings.ini not found at: ", 0), 0u);
}

}  // namespace
}  // namespace vam::testing
