#pragma once
// Player management against two real fake game servers: A answers over the plugin's pipe with
// three whole player records (one out of the world, one owning its tribe) and runs with
// WinLiveMaxPlayers 100; B answers over RCON with two players. Their statuses are what the test
// sets, the service's clock is the test's, and the pushed events are collected.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "../support/database_fixture.hpp"
#include "database/player_management.hpp"
#include "rcon_fixture.hpp"
#include "services/player_management_service.hpp"

namespace vam::testing {

using namespace std::chrono_literals;
using nlohmann::json;

inline json plugin_players() {
    return json::array({
        {{"eosid", "a1"},
         {"character_name", "Rex"},
         {"account_name", "rexacct"},
         {"player_data_id", 7},
         {"tribe_owner_data_id", 7},
         {"tribe_id", 99},
         {"tribe_name", "Raptors"},
         {"level", 42},
         {"tribe_members", {{{"name", "Rex"}, {"player_data_id", 7}}}},
         {"in_world", true}},
        {{"eosid", "a2"},
         {"character_name", ""},
         {"account_name", "Sam"},
         {"player_data_id", 8},
         {"tribe_owner_data_id", 7},
         {"tribe_member_names", {"Rex", "Sam"}},
         {"level", -1}},
        {{"eosid", "a3"},
         {"character_name", "Ghost"},
         {"account_name", "g"},
         {"level", 9},
         {"in_world", false}},
    });
}

class PlayerService : public RconFixture {
  protected:
    void SetUp() override {
        RconFixture::SetUp();
        // A pipe folder of this test's own: every test names its servers uuid-a and uuid-b.
        ::setenv("VAM_PIPE_DIR", (pipes.path() / "pipes").c_str(), 1);
        capture("player-data-updated");
        capture("player_management_service_started");
        a.install_plugin("uuid-a", "tok-a");
        a.write_control({{"plugin_players", plugin_players()}});
        a.write_launch_arguments({{"WinLiveMaxPlayers", "100"}});
        b.write_control({{"players", {{{"name", "Bob"}, {"id", "b1"}}, {{"name", "Rex"}, {"id", "a1"}}}}});
        a.start();
        b.start();
        ASSERT_TRUE(a.wait_for_plugin_pipe(10s));
        add_profile("uuid-a", "A", a.install_path(), "track-a");
        add_profile("uuid-b", "B", b.install_path(), "track-b");
        online = {{"track-a", ServerStatus::Online}, {"track-b", ServerStatus::Online}};
        service_db = open_second_connection();
        service = std::make_shared<PlayerManagementService>(
            app, service_db,
            [this](const std::string& id) -> std::optional<ServerStatus> {
                std::lock_guard l(m);
                auto it = online.find(id);
                if (it == online.end()) return std::nullopt;
                return it->second;
            },
            markers, pool, std::make_shared<ConfigCache>());
        service->clock = [this] {
            std::lock_guard l(m);
            return now;
        };
    }
    void TearDown() override {
        (void)markers.set_player_management_running(false);
        RconFixture::TearDown();
        // The loops of a started service end at their next look at the flag; until then a pass may
        // still read this fixture's clock and statuses.
        EXPECT_TRUE(eventually([&] { return service.use_count() <= 1; }, 30s));
    }
    void set_status(const std::string& tracking_id, ServerStatus s) {
        std::lock_guard l(m);
        online[tracking_id] = s;
    }
    void advance(std::chrono::seconds d) {
        std::lock_guard l(m);
        now += d;
    }
    std::string sql(const std::string& q) {
        auto g = db->lock();
        return test::query_rows(**g, q);
    }
    // The "player-data-updated" payloads pushed since the last call, as "uuid count/max success".
    std::vector<std::string> pushed() {
        std::vector<std::string> out;
        auto all = events("player-data-updated");
        for (std::size_t i = seen_; i < all.size(); ++i)
            out.push_back(all[i]["profile_uuid"].get<std::string>() + " " +
                          std::to_string(all[i]["current_players"].get<int>()) + "/" +
                          std::to_string(all[i]["max_players"].get<int>()) +
                          (all[i]["success"].get<bool>() ? "" : " failed"));
        seen_ = all.size();
        std::sort(out.begin(), out.end());
        return out;
    }
    std::size_t list_players_sent(const FakeArkServer& s) {
        auto c = s.commands();
        return std::count(c.begin(), c.end(), "ListPlayers");
    }

    TempDir pipes{"player-pipes"};
    FakeArkServer a{"players-a"}, b{"players-b"};
    MarkerManager markers;
    std::atomic<std::chrono::seconds> pool_offset{0s};
    std::shared_ptr<RconPool> pool = std::make_shared<RconPool>(
        kRconTimeout, [this] { return RconPool::Clock::now() + pool_offset.load(); });
    std::shared_ptr<DbConn> service_db;
    std::shared_ptr<PlayerManagementService> service;
    std::mutex m;
    std::map<std::string, ServerStatus> online;
    std::chrono::system_clock::time_point now = std::chrono::system_clock::time_point(1'700'000'000s);
    std::size_t seen_ = 0;
};

}  // namespace vam::testing
