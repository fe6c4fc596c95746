// The ban commands through the router on a real database file: the ban row, one queued command per
// target server, one audit note per stored record, the unban's exact scope, and the queries.
#include <gtest/gtest.h>

#include <limits>

#include "../support/database_fixture.hpp"
#include "rcon_fixture.hpp"

namespace vam::testing {
namespace {

using nlohmann::json;

// The player id that ban_request puts into each request. A test that needs a second player
// declares its own id and overwrites the field.
const std::string E = "0123456789abcdef0123456789abcdef";

// Tests send commands through call, call_ok or body_ok, then read the tables back as text with
// sql. Expected ban and queue ids are literal, so they count from 1 and depend on the order of
// commands within one test.
class BanCommands : public RconFixture {
  protected:
    // A ban on all servers is expected to queue one row for each of these three profiles, so
    // adding one here changes those expectations.
    void SetUp() override {
        RconFixture::SetUp();
        for (const char* uuid : {"uuid-a", "uuid-b", "uuid-c"})
            add_profile(uuid, std::string("Server ") + uuid, "/nowhere", std::string("track-") + uuid);
    }
    // Rows come back as one string, with columns joined by '|', rows by a newline and a null shown
    // as NULL. The lock is held only until the return, so it is free again before the next command
    // runs.
    std::string sql(const std::string& q) {
        auto g = db->lock();
        return test::query_rows(**g, q);
    }
    // The notes argument is spliced in as a raw SQL expression: text must bring its own single
    // quotes, while the default is a real SQL NULL.
    void store_player(const std::string& eosid, const std::string& server,
                      const std::string& notes = "NULL") {
        exec(
            "INSERT INTO player_storage (name, eosid, server_uuid, first_seen, last_seen, audit_notes) "
            "VALUES "
            "('Bob', '" +
            eosid + "', '" + server + "', 1, 2, " + notes + ")");
    }
    // The body is built as json and carried over to Json through its text. A braced json{"uuid-a"}
    // arrives as a one-element array, not as a plain string.
    Json ban_request(json servers, json duration = nullptr, bool permanent = false,
                     json reason = "griefing") {
        return Json::parse(json{{"request",
                                 {{"player_name", "Bob"},
                                  {"eosid", E},
                                  {"ban_reason", reason},
                                  {"ban_duration", duration},
                                  {"is_permanent", permanent},
                                  {"server_uuids", servers}}}}
                               .dump());
    }
    // Works only when the player has exactly one record with notes: a NULL column or a second row
    // would give text that does not parse, and json::parse would throw.
    json notes_of(const std::string& eosid) {
        return json::parse(sql("SELECT audit_notes FROM player_storage WHERE eosid = '" + eosid + "'"));
    }
};

TEST_F(BanCommands, ATimedBanOnAllServersQueuesOneRowPerProfileAndNotesEachRecordOnce) {
    store_player(E, "uuid-b", R"('[{"timestamp":5,"note":"kept as written"}]')");
    EXPECT_EQ(call_ok("ban_player", ban_request(json::array(), 3600)),
              "Player banned successfully. Ban ID: 1");
    // The end is compared as a difference from banned_at, so the result does not depend on the
    // clock.
    EXPECT_EQ(sql("SELECT id, eosid, server_uuids, banned_until - banned_at, is_permanent, is_active FROM "
                  "banned_players"),
              "1|" + E + "|all|3600|0|1");
    EXPECT_EQ(sql("SELECT server_uuid, command_type, status, retry_count FROM ban_queue ORDER BY id"),
              "uuid-a|ban|pending|0\nuuid-b|ban|pending|0\nuuid-c|ban|pending|0");
    const auto until = sql("SELECT banned_until FROM banned_players");
    // One note for the one record, however many servers the ban reaches; earlier notes unchanged.
    const auto notes = sql("SELECT audit_notes FROM player_storage");
    // A search limited to position 0 means "starts with". Comparing raw text also pins the key
    // order and the earlier note's exact bytes, which a parsed comparison would miss.
    EXPECT_EQ(notes.rfind(R"([{"timestamp":5,"note":"kept as written"},{"category":"ban","note":)", 0), 0u)
        << notes;
    auto parsed = json::parse(notes);
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed[1]["note"],
              "[SYSTEM - BAN] Player banned until timestamp " + until + ". Reason: griefing");

    // Again with the same scope: the same row, renewed.
    EXPECT_EQ(call_ok("ban_player", ban_request(json::array(), nullptr, true)),
              "Player banned successfully. Ban ID: 1");
    EXPECT_EQ(sql("SELECT banned_until, is_permanent FROM banned_players"), "NULL|1");
    // Index 2 is the third note: the stored one, the timed ban's, then this one. Renewing a ban
    // reuses its row but still adds a note.
    EXPECT_EQ(notes_of(E)[2]["note"], "[SYSTEM - BAN] Player permanently banned. Reason: griefing");
}

TEST_F(BanCommands, ABanForChosenServersNotesOnlyRecordsLastSeenThere) {
    const std::string other = "fedcba9876543210fedcba9876543210";
    store_player(E, "uuid-a", "'not a list'");
    store_player(other, "uuid-c");
    auto request = ban_request(json{"uuid-b", "uuid-a"}, 10, true, nullptr);
    EXPECT_EQ(call_ok("ban_player", request), "Player banned successfully. Ban ID: 1");
    // Permanent: the duration is ignored; the list is kept in the operator's order, repeats and all.
    EXPECT_EQ(sql("SELECT server_uuids, banned_until, ban_reason FROM banned_players"),
              R"(["uuid-b","uuid-a"]|NULL|NULL)");
    EXPECT_EQ(sql("SELECT server_uuid FROM ban_queue ORDER BY id"), "uuid-b\nuuid-a");
    auto notes = notes_of(E);
    ASSERT_EQ(notes.size(), 1u);  // the unreadable notes were replaced
    EXPECT_EQ(notes[0]["note"], "[SYSTEM - BAN] Player permanently banned.");
    // This player was last seen on uuid-c, outside the ban's list, so the notes stay NULL.
    EXPECT_EQ(sql("SELECT audit_notes FROM player_storage WHERE eosid = '" + other + "'"), "NULL");

    // Neither permanent nor timed: no end, and the ban holds until it is lifted.
    request["request"]["eosid"] = other;
    // The request is reused, so its reason is still null and the note expected below ends without
    // a "Reason:" part.
    request["request"]["is_permanent"] = false;
    request["request"]["ban_duration"] = nullptr;
    request["request"]["server_uuids"] = Json::array({"uuid-c"});
    EXPECT_EQ(call_ok("ban_player", request), "Player banned successfully. Ban ID: 2");
    EXPECT_EQ(notes_of(other)[0]["note"], "[SYSTEM - BAN] Player banned.");
    EXPECT_EQ(call_ok("is_player_banned_command", Json{{"eosid", other}, {"serverUuid", "uuid-c"}}), true);
    EXPECT_EQ(call_ok("get_player_ban_command", Json{{"eosid", other}, {"serverUuid", "uuid-c"}})["id"], 2);
    EXPECT_TRUE(
        call_ok("get_player_ban_command", Json{{"eosid", other}, {"serverUuid", "uuid-a"}}).is_null());
}

TEST_F(BanCommands, AnUnbanLiftsOnlyTheBanOfItsExactScope) {
    store_player(E, "uuid-a");
    call_ok("ban_player", ban_request(json::array()));
    call_ok("ban_player", ban_request(json{"uuid-a"}));
    // Clears the rows queued by the two bans, so the queue check below sees only what the unban
    // adds.
    exec("DELETE FROM ban_queue");

    // The scope travels as a string, either "all" or the text of a JSON list, unlike the array in
    // a ban request. It uses call rather than call_ok because one case below must fail.
    auto unban = [&](const std::string& scope) {
        return call("unban_player", Json{{"request", {{"eosid", E}, {"server_uuids", scope}}}});
    };
    auto r = unban("all");
    ASSERT_TRUE(r.ok) << r.body;
    EXPECT_EQ(r.body, R"("Player unbanned successfully")");
    EXPECT_EQ(sql("SELECT server_uuids, is_active FROM banned_players ORDER BY id"), "all|0\n[\"uuid-a\"]|1");
    EXPECT_EQ(sql("SELECT server_uuid, command_type FROM ban_queue ORDER BY id"),
              "uuid-a|unban\nuuid-b|unban\nuuid-c|unban");
    auto notes = notes_of(E);
    EXPECT_EQ(notes.back()["category"], "unban");
    EXPECT_EQ(notes.back()["note"], "[SYSTEM - UNBAN] Player has been unbanned.");
    // Two bans and one unban. The record was last seen on uuid-a, so both ban scopes reached it.
    EXPECT_EQ(notes.size(), 3u);

    // A list that matches no ban still queues its servers.
    exec("DELETE FROM ban_queue");
    ASSERT_TRUE(unban(R"(["uuid-z"])").ok);
    EXPECT_EQ(sql("SELECT server_uuid FROM ban_queue"), "uuid-z");

    // A scope that is no list queues nothing.
    exec("DELETE FROM ban_queue");
    r = unban("x");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.body.rfind(R"("Failed to parse server UUIDs: )", 0), 0u) << r.body;
    EXPECT_EQ(sql("SELECT COUNT(*) FROM ban_queue"), "0");
}

TEST_F(BanCommands, QueriesListBansAndPendingRowsAndRefuseBadArguments) {
    call_ok("ban_player", ban_request(json::array(), -5));  // already over: it never holds
    call_ok("ban_player", ban_request(json{"uuid-b"}, 100));
    // The list goes by the is_active flag, not the end time: the ban with duration -5 still counts
    // here, though the next check finds that it does not hold.
    EXPECT_EQ(call_ok("get_active_bans_command", Json::object()).size(), 2u);
    EXPECT_EQ(call_ok("is_player_banned_command", Json{{"eosid", E}, {"serverUuid", "uuid-a"}}), false);
    // Both bans cover uuid-b, but the first is already over, so the second is returned.
    EXPECT_EQ(call_ok("get_player_ban_command", Json{{"eosid", E}, {"serverUuid", "uuid-b"}})["id"], 2);
    exec("UPDATE banned_players SET is_active = 0 WHERE id = 1");
    EXPECT_EQ(call_ok("get_active_bans_command", Json::object()).size(), 1u);
    EXPECT_EQ(call_ok("get_all_bans_command", Json::object()).size(), 2u);

    const auto pending = body_ok("get_pending_ban_queue_command", Json{{"serverUuid", "uuid-b"}});
    // The first ban queued rows 1 to 3 for uuid-a, uuid-b and uuid-c, so the oldest row for uuid-b
    // has id 2. The second ban's row comes after it.
    EXPECT_EQ(pending.find(R"([{"id":2,"eosid":")" + E + R"(","server_uuid":"uuid-b","command_type":"ban",)"),
              0u)
        << pending;
    EXPECT_NE(pending.find(R"(,"status":"pending","error_message":null,"retry_count":0})"),
              std::string::npos);

    // The longest duration there is ends at the end of time, not in the past.
    call_ok("ban_player", ban_request(json{"uuid-c"}, std::numeric_limits<std::int64_t>::max()));
    // Adding this duration to the current time would overflow 64 bits, so the stored end is
    // expected to stop at the largest value.
    EXPECT_EQ(sql("SELECT banned_until FROM banned_players WHERE server_uuids = '[\"uuid-c\"]'"),
              std::to_string(std::numeric_limits<std::int64_t>::max()));

    const auto rows = sql("SELECT COUNT(*) FROM banned_players");
    // A fraction and a number written as a string are both refused as durations. The row count
    // taken beforehand shows that neither request stored a ban.
    for (json bad : {json(1.5), json("10")}) {
        auto request = ban_request(json::array(), bad);
        auto r = call("ban_player", request);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.body.rfind(R"("invalid args)", 0), 0u) << r.body;
    }
    EXPECT_EQ(sql("SELECT COUNT(*) FROM banned_players"), rows);
}

}  // namespace
}  // namespace vam::testing
