// The player commands as the pages call them, through the router, against the fake servers of
// the player fixture: live lists from the plugin's pipe and over RCON, the forced refresh, the
// cached lists and the stored-player commands.
#include <gtest/gtest.h>

#include "player_fixture.hpp"

namespace vam::testing {
namespace {

// Puts the router in front of the base fixture's servers, so a test can drive a pass on the
// service directly and then read its effect through a command.
class PlayerCommands : public PlayerService {
  protected:
    // The base goes first, since the state, pool and service used here are inherited. The commands
    // get the same pool and service the tests hold, which is why a list dropped from the pool or a
    // pass run by hand shows in the next reply.
    void SetUp() override {
        PlayerService::SetUp();
        state->manage<RconPool>(pool);
        state->manage<PlayerManagementService>(service);
    }
    std::string error_of(const std::string& command, Json args) {
        return CommandHarness(app).error_of(command, std::move(args));
    }
};

TEST_F(PlayerCommands, LiveListsComeFromThePluginOrFromRconWithTheirCache) {
    EXPECT_EQ(body_ok("get_player_list", {{"profileUuid", "uuid-a"}}),
              R"({"success":true,"player_count":3,"players":[)"
              R"({"name":"Rex","account_name":"rexacct","id":"a1","index":0},)"
              R"({"name":"Sam","account_name":"Sam","id":"a2","index":1},)"
              R"({"name":"Ghost","account_name":"g","id":"a3","index":2}],)"
              R"("raw_response":"LocalBridge","error_message":null})");
    EXPECT_EQ(body_ok("get_player_count", {{"profileUuid", "uuid-a"}}),
              R"({"success":true,"player_count":3,"error_message":null})");
    // No ListPlayers reached A, so both replies above came over the pipe alone.
    EXPECT_EQ(list_players_sent(a), 0u);

    // Twice within the pool's 5 s: one "ListPlayers".
    auto first = call_ok("get_player_list", {{"profileUuid", "uuid-b"}});
    // RCON's list has just an index, a name and an id. The name is taken as the account name and
    // the character name stays empty.
    EXPECT_EQ(first["players"][0], (Json{{"account_name", "Bob"}, {"id", "b1"}, {"index", 0}, {"name", ""}}));
    EXPECT_EQ(first["raw_response"], "0. Bob, b1\n1. Rex, a1\n");
    EXPECT_EQ(call_ok("get_player_count", {{"profileUuid", "uuid-b"}})["player_count"], 2);
    EXPECT_EQ(list_players_sent(b), 1u);

    // The forced refresh sends a fresh one and pushes at once, as its last queued state.
    EXPECT_EQ(body_ok("refresh_player_data", {{"profileUuid", "uuid-b"}}), "null");
    // One more than before, although the pooled list was still fresh: the refresh goes past the
    // pool's cache.
    EXPECT_EQ(list_players_sent(b), 2u);
    EXPECT_EQ(pushed(), std::vector<std::string>{"uuid-b 2/70"});
    EXPECT_FALSE(service->get_cached_players("uuid-b"));  // the cache is the loop's
    // The refresh recorded 2/70 as B's last queued state. The pass reads 2/70 again and finds no
    // change, while A has never been queued and is therefore pushed.
    block_on(service->refresh_pass());
    service->emit_pass();
    EXPECT_EQ(pushed(), std::vector<std::string>{"uuid-a 3/100"});  // B's state was just queued

    // A plugin that fails falls back to RCON.
    a.write_control({{"plugin_players", plugin_players()}, {"plugin_fail", true}});
    // Asks repeatedly until the reply no longer carries the pipe's marker, so the switch need not
    // show on the first call.
    EXPECT_TRUE(eventually([&] {
        return call_ok("get_player_list", {{"profileUuid", "uuid-a"}})["raw_response"] != "LocalBridge";
    }));
}

TEST_F(PlayerCommands, UnknownAndStoppedServersAnswerTheirTexts) {
    // The list command puts the failure inside a normal reply, with success false and an empty
    // list, whereas the refresh rejects the call with the same text.
    EXPECT_EQ(body_ok("get_player_list", {{"profileUuid", "x"}}),
              R"({"success":false,"player_count":0,"players":[],"raw_response":"",)"
              R"("error_message":"Profile with UUID x not found"})");
    EXPECT_EQ(error_of("refresh_player_data", {{"profileUuid", "x"}}), "Profile with UUID x not found");

    // B is only marked Offline and its process still runs, so the refusal comes from the recorded
    // status and not from a failed connection. Stopping B afterwards makes the connection itself
    // fail.
    set_status("track-b", ServerStatus::Offline);
    EXPECT_EQ(error_of("refresh_player_data", {{"profileUuid", "uuid-b"}}), "Server is not online");
    EXPECT_TRUE(pushed().empty());
    b.stop();
    auto count = call_ok("get_player_count", {{"profileUuid", "uuid-b"}});
    EXPECT_EQ(count["success"], false);
    EXPECT_EQ(count["error_message"].get<std::string>().rfind("Failed to create RCON client: ", 0), 0u);
    // A missing argument is the caller's mistake and rejects the command, unlike the failed lookup
    // above, which is reported in the reply.
    EXPECT_EQ(error_of("get_player_list", Json::object()).find("missing required key profileUuid") !=
                  std::string::npos,
              true);
}

TEST_F(PlayerCommands, CachedListsAreAnsweredAsTheServiceKeepsThem) {
    EXPECT_EQ(body_ok("get_cached_online_players_command", Json::object()), "[]");
    // An unknown entry is null here, while the command for all servers answers an empty list.
    EXPECT_EQ(body_ok("get_cached_online_players_for_server_command", {{"profileUuid", "uuid-a"}}), "null");
    block_on(service->refresh_pass());
    const auto all = call_ok("get_cached_online_players_command", Json::object());
    ASSERT_EQ(all.size(), 2u);
    const auto one = body_ok("get_cached_online_players_for_server_command", {{"profileUuid", "uuid-b"}});
    EXPECT_EQ(
        one.rfind(
            R"({"profile_uuid":"uuid-b","profile_name":"B","players":[{"name":"","account_name":"Bob",)", 0),
        0u)
        << one;
    // A pass that finds the server Offline removes its record, so the reply is null again and not
    // a stale list.
    set_status("track-b", ServerStatus::Offline);
    block_on(service->refresh_pass());
    EXPECT_EQ(body_ok("get_cached_online_players_for_server_command", {{"profileUuid", "uuid-b"}}), "null");
}

TEST_F(PlayerCommands, StoredPlayersTheirServerDataAndAuditNotes) {
    block_on(service->refresh_pass());
    advance(10s);
    set_status("track-a", ServerStatus::Offline);
    b.write_control({{"players", {{{"name", "Bob"}, {"id", "b1"}}}}});
    // Without this the pass could reuse the pooled list that still names Rex, and a1 would count
    // as seen again too.
    pool->invalidate_players("127.0.0.1:" + std::to_string(b.port()));
    block_on(service->refresh_pass());  // only b1 seen again, 10 s later

    auto stored = call_ok("get_all_stored_players_command", Json::object());
    // A lists a1, a2 and a3, B lists b1 and a1. The player on both servers is stored once, which
    // makes four. b1 leads because it was seen last.
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_EQ(stored[0]["eosid"], "b1");
    const auto id = stored[0]["id"].get<std::int64_t>();
    const auto body = body_ok("get_all_stored_players_command", Json::object());
    EXPECT_EQ(
        body.rfind(R"([{"id":)" + std::to_string(id) + R"(,"name":"","account_name":"Bob","eosid":"b1",)", 0),
        0u)
        << body;

    auto data = call_ok("get_player_server_data_command", {{"eosid", "a1"}});
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0]["is_tribe_owner"], true);
    // The members are passed on as JSON text inside a string, not as a nested array. The id lookup
    // below is case-sensitive: A1 finds nothing.
    EXPECT_EQ(data[0]["tribe_members"], R"([{"name":"Rex","player_data_id":7}])");
    EXPECT_EQ(body_ok("get_player_server_data_command", {{"eosid", "A1"}}), "[]");
    const auto row = data[0]["id"].get<std::int64_t>();
    // The reply tells whether a row was removed, so deleting the same id twice gives true and then
    // false.
    EXPECT_EQ(body_ok("delete_player_server_data_command", {{"id", row}}), "true");
    EXPECT_EQ(body_ok("delete_player_server_data_command", {{"id", row}}), "false");

    auto notes = [&] {
        return sql("SELECT audit_notes FROM player_storage WHERE id = " + std::to_string(id));
    };
    EXPECT_EQ(body_ok("update_player_audit_notes_command", {{"playerId", id}, {"auditNotes", "griefer"}}),
              "null");
    EXPECT_EQ(notes(), "griefer");
    // The id is sent as text and is refused for its type. The missing note is not the reason,
    // since leaving it out is accepted further down.
    EXPECT_FALSE(error_of("update_player_audit_notes_command", {{"playerId", std::to_string(id)}}).empty());
    EXPECT_EQ(notes(), "griefer");
    // An empty note is stored as an empty text. Null, or no note at all, stores NULL, and the "x"
    // written in between makes the effect of the omitted argument visible.
    EXPECT_EQ(body_ok("update_player_audit_notes_command", {{"playerId", id}, {"auditNotes", ""}}), "null");
    EXPECT_EQ(notes(), "");
    EXPECT_EQ(body_ok("update_player_audit_notes_command", {{"playerId", id}, {"auditNotes", nullptr}}),
              "null");
    EXPECT_EQ(notes(), "NULL");
    EXPECT_EQ(body_ok("update_player_audit_notes_command", {{"playerId", id}, {"auditNotes", "x"}}), "null");
    EXPECT_EQ(body_ok("update_player_audit_notes_command", {{"playerId", id}}), "null");
    EXPECT_EQ(notes(), "NULL");
    EXPECT_EQ(body_ok("update_player_audit_notes_command", {{"playerId", 99999}, {"auditNotes", "x"}}),
              "null");

    // Must stay last: once the lock is poisoned, database commands on it fail.
    db->poison_for_test();
    EXPECT_EQ(error_of("get_all_stored_players_command", Json::object()),
              "Database lock error: poisoned lock: another task failed inside");
}

}  // namespace
}  // namespace vam::testing
