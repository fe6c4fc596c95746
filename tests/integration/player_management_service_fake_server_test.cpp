// The player management service against real fake game servers: A answers over the plugin's
// pipe, B over RCON. Passes are driven one by one with a clock the test sets, so the 301 s window
// is crossed without waiting; the tables are a real database file.
#include <gtest/gtest.h>

#include "player_fixture.hpp"

namespace vam::testing {
namespace {

TEST_F(PlayerService, APassWritesBothTablesFillsTheCacheAndQueuesEachServer) {
    block_on(service->refresh_pass());
    EXPECT_TRUE(pushed().empty());  // queued, not yet pushed
    service->emit_pass();
    EXPECT_EQ(pushed(), (std::vector<std::string>{"uuid-a 3/100", "uuid-b 2/70"}));
    const auto texts = event_texts("player-data-updated");
    const auto a_text = texts[0].find("uuid-a") != std::string::npos ? texts[0] : texts[1];
    EXPECT_EQ(a_text,
              R"({"profile_uuid":"uuid-a","tracking_id":"track-a","current_players":3,"max_players":100,)"
              R"("timestamp":1700000000,"success":true,"error_message":null})");

    // Five players: B's come without character names, and a1, seen on A with its name, keeps it
    // (the servers are handled in the order listed, so B's nameless entry came last).
    EXPECT_EQ(sql("SELECT eosid, name, account_name, server_uuid FROM player_storage ORDER BY eosid"),
              "a1|Rex|Rex|uuid-b\na2|Sam|Sam|uuid-a\na3|Ghost|g|uuid-a\nb1||Bob|uuid-b");
    // The player out of the world gets no per-server row; the one owning its tribe is marked.
    EXPECT_EQ(
        sql("SELECT eosid, is_tribe_owner, level, tribe_members FROM player_server_data ORDER BY eosid"),
        R"(a1|1|42|[{"name":"Rex","player_data_id":7}])"
        "\n"
        R"(a2|0|NULL|[{"name":"Rex","player_data_id":null},{"name":"Sam","player_data_id":null}])");

    auto cached = service->get_cached_players("uuid-a");
    ASSERT_TRUE(cached);
    EXPECT_EQ(
        json_write(to_json(*cached)),
        R"({"profile_uuid":"uuid-a","profile_name":"A","players":[)"
        R"({"name":"Rex","account_name":"rexacct","eosid":"a1","index":0},)"
        R"({"name":"Sam","account_name":"Sam","eosid":"a2","index":1},)"
        R"({"name":"Ghost","account_name":"g","eosid":"a3","index":2}],)"
        R"("player_count":3,"max_players":100,"last_updated":1700000000,"success":true,"error_message":null})");
    EXPECT_EQ(service->get_cached_players("uuid-b")->players.at(0).name, "");
    EXPECT_FALSE(service->get_cached_players("UUID-A"));
    EXPECT_EQ(service->get_all_cached_players().size(), 2u);

    auto marker = (*markers.player_data->lock())->at("uuid-a");
    EXPECT_EQ(marker.server_key, "server_uuid-a");
    EXPECT_EQ(marker.player_text, "3/100 players");
}

TEST_F(PlayerService, ASteadyServerIsQueuedAgainOnlyAfter301Seconds) {
    block_on(service->refresh_pass());
    service->emit_pass();
    EXPECT_EQ(pushed().size(), 2u);

    advance(300s);
    block_on(service->refresh_pass());
    service->emit_pass();
    EXPECT_TRUE(pushed().empty());
    EXPECT_EQ(service->get_cached_players("uuid-a")->last_updated, 1'700'000'300u);  // the cache follows

    advance(1s);
    block_on(service->refresh_pass());
    service->emit_pass();
    EXPECT_EQ(pushed(), (std::vector<std::string>{"uuid-a 3/100", "uuid-b 2/70"}));

    // A changed maximum is queued at the next pass, even on a clock that was set back.
    a.write_launch_arguments({{"WinLiveMaxPlayers", "+50"}});
    advance(-100s);
    block_on(service->refresh_pass());
    service->emit_pass();
    EXPECT_EQ(pushed(), (std::vector<std::string>{"uuid-a 3/50"}));
    advance(-10s);  // set back again, state unchanged: still within the window
    block_on(service->refresh_pass());
    service->emit_pass();
    EXPECT_TRUE(pushed().empty());

    // A changed count too (the pool's 5 s list is dropped so the pass sees the new one).
    b.write_control({{"players", {{{"name", "Bob"}, {"id", "b1"}}}}});
    pool->invalidate_players("127.0.0.1:" + std::to_string(b.port()));
    ASSERT_TRUE(eventually([&] {
        block_on(service->refresh_pass());
        return service->get_cached_players("uuid-b")->player_count == 1;
    }));
    service->emit_pass();
    EXPECT_EQ(pushed(), (std::vector<std::string>{"uuid-b 1/70"}));
}

TEST_F(PlayerService, AStoppedServerIsPushedAtOnceOnEveryPassAndLeavesTheCache) {
    block_on(service->refresh_pass());
    service->emit_pass();
    pushed();
    set_status("track-b", ServerStatus::Offline);
    for (int pass = 0; pass < 2; ++pass) {
        block_on(service->refresh_pass());
        EXPECT_EQ(pushed(), (std::vector<std::string>{"uuid-b 0/70"})) << pass;
    }
    EXPECT_FALSE(service->get_cached_players("uuid-b"));
}

TEST_F(PlayerService, AServerWhoseListFailsIsQueuedAsAFailureOnEveryPass) {
    set_status("track-b", ServerStatus::Stopping);  // asked like an Online one
    b.stop();
    block_on(service->refresh_pass());
    service->emit_pass();
    EXPECT_EQ(pushed(), (std::vector<std::string>{"uuid-a 3/100", "uuid-b 0/70 failed"}));
    // No change check for a failure: queued again, while the steady A is not.
    block_on(service->refresh_pass());
    service->emit_pass();
    EXPECT_EQ(pushed(), (std::vector<std::string>{"uuid-b 0/70 failed"}));
    // Two passes within one emitter period: only the newer payload is pushed.
    block_on(service->refresh_pass());
    advance(1s);
    block_on(service->refresh_pass());
    service->emit_pass();
    EXPECT_EQ(pushed(), (std::vector<std::string>{"uuid-b 0/70 failed"}));
    EXPECT_EQ(events("player-data-updated").back()["timestamp"], 1'700'000'001);
    auto cached = service->get_cached_players("uuid-b");
    ASSERT_TRUE(cached);
    EXPECT_FALSE(cached->success);
    EXPECT_EQ(cached->max_players, 70u);
    EXPECT_TRUE(cached->players.empty());
    ASSERT_TRUE(cached->error_message);
    EXPECT_EQ(cached->error_message->rfind("Failed to create RCON client: ", 0), 0u)
        << *cached->error_message;
}

TEST_F(PlayerService, TheCleanUpDropsDeletedProfilesOnlyAndKeepsMarkersByUuidOrTrackingId) {
    block_on(service->refresh_pass());
    for (const char* id : {"track-a", "track-b"}) ASSERT_TRUE(markers.set_status_timestamp(id, 5).ok());
    ASSERT_TRUE(markers.set_server_connectivity("uuid-b", true).ok());
    ASSERT_TRUE(markers.add_pending_restart("uuid-a").ok());
    ASSERT_TRUE(markers.add_auto_update_session("uuid-a", {}).ok());

    exec("DELETE FROM profiles WHERE uuid = 'uuid-a'");
    EXPECT_EQ(sql("SELECT COUNT(*) FROM player_server_data"), "0");
    EXPECT_EQ(sql("SELECT eosid FROM player_storage WHERE server_uuid IS NULL ORDER BY eosid"), "a2\na3");
    // Until the next clean-up the deleted server's record is still answered.
    EXPECT_TRUE(service->get_cached_players("uuid-a"));

    block_on(service->cleanup_pass());
    EXPECT_FALSE(service->get_cached_players("uuid-a"));
    EXPECT_TRUE(service->get_cached_players("uuid-b"));
    auto keys = [](auto& map) {
        std::vector<std::string> out;
        for (const auto& e : **map->lock()) {
            if constexpr (std::is_same_v<std::decay_t<decltype(e)>, std::string>)
                out.push_back(e);
            else
                out.push_back(e.first);
        }
        return out;
    };
    EXPECT_EQ(keys(markers.status_timestamps), std::vector<std::string>{"track-b"});
    EXPECT_EQ(keys(markers.player_data), std::vector<std::string>{"uuid-b"});
    EXPECT_EQ(keys(markers.server_connectivity), std::vector<std::string>{"uuid-b"});
    EXPECT_TRUE(keys(markers.pending_restart).empty());
    EXPECT_EQ(keys(markers.active_update_sessions), std::vector<std::string>{"uuid-a"});

    // When the profiles cannot be listed nothing of theirs is removed; the RCON lists still go.
    EXPECT_EQ(pool->cached_player_lists(), 1u);
    exec("DELETE FROM profiles WHERE uuid = 'uuid-b'");
    service_db->poison_for_test();
    pool_offset = pool_offset.load() + 50s;
    block_on(service->cleanup_pass());
    EXPECT_TRUE(service->get_cached_players("uuid-b"));
    EXPECT_EQ(pool->cached_player_lists(), 0u);
}

TEST_F(PlayerService, StartsOnceAndItsFirstPassesRunAtOnce) {
    service->refresh_period = 200ms;
    service->emit_period = 50ms;
    service->cleanup_period = 200ms;
    ASSERT_TRUE(service->start().ok());
    auto again = service->start();
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error(), "Player management service is already running");
    EXPECT_EQ(event_texts("player_management_service_started"), std::vector<std::string>{"{}"});
    EXPECT_TRUE(eventually([&] { return events("player-data-updated").size() >= 2; }, 20s));
}

TEST(RconPoolPlayerCache, ListsAreSweptOnceFiftySecondsOld) {
    FakeArkServer server("pool-sweep");
    server.write_control({{"players", {{{"name", "Bob"}, {"id", "b1"}}}}});
    server.start();
    std::mutex m;
    auto t = RconPool::Clock::now();
    RconPool pool(5s, [&] {
        std::lock_guard l(m);
        return t;
    });
    auto set = [&](auto d) {
        std::lock_guard l(m);
        t += d;
    };
    pool.remove_stale_players();  // nothing to sweep
    RconConfig config{"127.0.0.1", server.password(), static_cast<std::uint16_t>(server.port())};
    ASSERT_TRUE(pool.get_players_cached(config.key(), config).ok());
    set(49s);
    pool.remove_stale_players();
    EXPECT_EQ(pool.cached_player_lists(), 1u);
    set(-100s);  // fetched "in the future": age zero
    pool.remove_stale_players();
    EXPECT_EQ(pool.cached_player_lists(), 1u);
    set(101s);
    pool.remove_stale_players();
    EXPECT_EQ(pool.cached_player_lists(), 0u);
}

}  // namespace
}  // namespace vam::testing
