// The player tables on a real database file: the player sync and its names, the per-server
// upsert, audit notes, the readers the pages use, and the tribe members' JSON text.
#include <gtest/gtest.h>

#include "../support/database_fixture.hpp"
#include "database/player_management.hpp"

namespace vam::test {
namespace {

using namespace vam::database;

// Drives the player sync, the per-server upsert and the readers against a database that already
// holds two profiles, then checks the results as table text or as JSON. The fixture inherits the
// database, so tests use its connection directly. Helpers build sightings and server records with
// fixed values, and each test changes only the fields it is about. Both sync functions write in
// list order, and later expectations rely on the row ids this gives: the first player is id 1. The
// time of first sight is not passed in, so tests read it back or blank it out.
struct PlayerTables : ::testing::Test, Db {
    // Server uuids in both player tables are foreign keys to profiles, so p1 and p2 must exist
    // before a player can be stored with them.
    PlayerTables() {
        exec(conn,
             "INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES ('p1', 'Island', '/i', "
             "'t1'),"
             " ('p2', 'Center', '/c', 't2')");
    }
    // Leaves out id and first_seen. The first follows from the insert order and the second differs
    // from run to run.
    std::string storage() {
        return query_rows(
            conn,
            "SELECT name, account_name, eosid, server_uuid, server_name, last_seen, audit_notes FROM "
            "player_storage ORDER BY id");
    }
    static PlayerSyncData seen(std::string name, std::optional<std::string> account, std::string eosid,
                               std::string server, std::int64_t at) {
        // The first three arguments are moved, but server is copied because the next initializer
        // still reads it. Braced initializers run left to right, so a moved-from server could no
        // longer be compared with "p1".
        return {std::move(name),
                std::move(account),
                std::move(eosid),
                server,
                server == "p1" ? "Island" : "Center",
                at};
    }
    // Optional fields stay unset, which the upsert writes as NULL. The server name is Island even
    // for p2, so tests tell the servers apart by uuid.
    static PlayerServerDataRecord record(std::string eosid, std::string server = "p1") {
        PlayerServerDataRecord r;
        r.eosid = std::move(eosid);
        r.server_uuid = server;
        r.server_name = "Island";
        r.last_seen = 500;
        return r;
    }
};

TEST_F(PlayerTables, SyncInsertsThenUpdatesByEosIdKeepingFirstSeenNotesAndAStoredName) {
    ::testing::internal::CaptureStdout();
    auto n = sync_players_to_storage(
        conn, {seen("Rex", "rexacct", "e1", "p1", 100), seen("Ann", std::nullopt, "e2", "p1", 100)});
    // The sync prints its summary to standard output, so the capture has to start before the call.
    // The returned count is added plus updated, here 2 + 0.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Player sync completed: 2 added, 0 updated\n");
    ASSERT_TRUE(n.ok()) << n.error();
    EXPECT_EQ(*n, 2u);
    // Kept for comparison after the second sync, which must not reset it.
    const auto first_seen = query_text(conn, "SELECT first_seen FROM player_storage WHERE eosid = 'e1'");
    // Row 1 is Rex. The note is set between the two syncs to show that a later sighting does not
    // clear it.
    ASSERT_TRUE(update_player_audit_notes(conn, 1, std::string("watch")).ok());

    // Seen again over RCON on the other server: no character name, so the plugin's one stays;
    // an absent account name is stored as NULL. The same EOS id twice in a list updates twice.
    ::testing::internal::CaptureStdout();
    n = sync_players_to_storage(conn,
                                {seen("", std::nullopt, "e1", "p2", 200), seen("Ann2", "a", "e2", "p2", 200),
                                 seen("Ann3", "a", "e2", "p2", 210)});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Player sync completed: 0 added, 3 updated\n");
    EXPECT_EQ(*n, 3u);
    // Rex keeps his name against the empty one but loses his account name. Ann is updated twice in
    // list order, so Ann3 and 210 win over Ann2 and 200.
    EXPECT_EQ(storage(), "Rex|NULL|e1|p2|Center|200|watch\nAnn3|a|e2|p2|Center|210|NULL");
    EXPECT_EQ(query_text(conn, "SELECT first_seen FROM player_storage WHERE eosid = 'e1'"), first_seen);

    // A player first seen over RCON is stored with the empty name the list gives.
    ASSERT_TRUE(sync_players_to_storage(conn, {seen("", "bob", "e3", "p2", 300)}).ok());
    EXPECT_EQ(query_text(conn, "SELECT name FROM player_storage WHERE eosid = 'e3'"), "");

    ::testing::internal::CaptureStdout();
    // An empty list is a success with count 0, and the summary line is still printed.
    EXPECT_EQ(*sync_players_to_storage(conn, {}), 0u);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Player sync completed: 0 added, 0 updated\n");
}

// The second of three players names a server that is not in profiles. Its foreign key error ends
// the sync: e1 stays stored, e2 is refused and e3 is not written. The test runs once alone and
// once within a transaction of the caller, since the outcome has to be the same.
TEST_F(PlayerTables, SyncStopsAtTheFirstFailingWriteKeepingTheRowsBeforeIt) {
    for (bool outer : {false, true}) {
        SCOPED_TRACE(outer ? "inside the caller's transaction" : "on its own");
        exec(conn, "DELETE FROM player_storage");
        std::optional<Transaction> tx;
        // The optional holds a transaction only in the second pass. The sync has to work inside it
        // without ending it, because the caller commits it further down.
        if (outer) tx.emplace(std::move(Transaction::begin(conn)).value());
        ::testing::internal::CaptureStdout();
        auto n = sync_players_to_storage(
            conn, {seen("A", std::nullopt, "e1", "p1", 1), seen("B", std::nullopt, "e2", "nowhere", 1),
                   seen("C", std::nullopt, "e3", "p1", 1)});
        // The summary is printed only on success, so a failed sync leaves the output empty.
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        ASSERT_FALSE(n.ok());
        EXPECT_EQ(n.error(), "FOREIGN KEY constraint failed");
        // Committing after the failed sync must still work and must keep e1. Had the sync rolled
        // back the caller's transaction, both this commit and the row check would fail.
        if (tx) ASSERT_TRUE(tx->commit().ok());
        EXPECT_EQ(query_rows(conn, "SELECT eosid FROM player_storage"), "e1");
        // Holds for both passes: after a failure no transaction is left open on the connection.
        EXPECT_FALSE(conn.in_transaction());
    }
}

TEST_F(PlayerTables, StoredPlayersAreReadNewestFirstAndNotesReplacedWhole) {
    ASSERT_TRUE(sync_players_to_storage(
                    conn, {seen("Old", std::nullopt, "e1", "p1", 100), seen("New", "n", "e2", "p2", 900)})
                    .ok());
    auto all = get_all_stored_players(conn);
    ASSERT_TRUE(all.ok()) << all.error();
    ASSERT_EQ(all->size(), 2u);
    // Order follows last_seen, not id: New (900) comes before Old (100) although Old was inserted
    // first.
    EXPECT_EQ((*all)[0].name, "New");
    // Only first_seen is spliced in from the row, as it differs between runs. Missing optional
    // values appear as null rather than being left out.
    EXPECT_EQ(
        json_write(to_json((*all)[1])),
        R"({"id":1,"name":"Old","account_name":null,"eosid":"e1","server_uuid":"p1","server_name":"Island",)"
        R"("first_seen":)" +
            std::to_string((*all)[1].first_seen) + R"(,"last_seen":100,"audit_notes":null})");

    EXPECT_TRUE(get_stored_players_by_eosid(conn, "nobody")->empty());
    // The EOS id is matched with case, so E1 does not find e1. No match is an empty list and not
    // an error.
    EXPECT_TRUE(get_stored_players_by_eosid(conn, "E1")->empty());
    ASSERT_EQ(get_stored_players_by_eosid(conn, "e1")->size(), 1u);

    ASSERT_TRUE(update_player_audit_notes(conn, 1, std::string("first")).ok());
    // An empty note is a value of its own: it replaces "first" and reads back as an empty string,
    // whereas passing no value stores NULL.
    ASSERT_TRUE(update_player_audit_notes(conn, 1, std::string("")).ok());
    EXPECT_EQ(get_stored_players_by_eosid(conn, "e1")->at(0).audit_notes, std::optional<std::string>(""));
    ASSERT_TRUE(update_player_audit_notes(conn, 1, std::nullopt).ok());
    EXPECT_EQ(query_text(conn, "SELECT audit_notes FROM player_storage WHERE id = 1"), "NULL");
    // An unknown id updates no row and still counts as success, so callers cannot learn from the
    // result whether the player exists.
    EXPECT_TRUE(update_player_audit_notes(conn, 999, std::string("x")).ok());

    // Deleting a profile keeps its players but forgets where they were seen.
    exec(conn, "DELETE FROM profiles WHERE uuid = 'p1'");
    EXPECT_EQ(query_text(conn, "SELECT server_uuid FROM player_storage WHERE eosid = 'e1'"), "NULL");
}

// Quotes inside names are escaped, and a member without an id keeps the key with null, so every
// entry has the same two keys.
TEST_F(PlayerTables, TribeMembersAreWrittenCompactlyWithNullIds) {
    EXPECT_EQ(json_write_tribe_members({}), "[]");
    EXPECT_EQ(json_write_tribe_members({{"A \"x\"", 7}, {"B", std::nullopt}}),
              R"([{"name":"A \"x\"","player_data_id":7},{"name":"B","player_data_id":null}])");
    // This is the largest unsigned 64-bit value. The JSON text keeps it unsigned, unlike the
    // database column, where the same id becomes -1.
    EXPECT_EQ(json_write_tribe_members({{"Big", 18446744073709551615ull}}),
              R"([{"name":"Big","player_data_id":18446744073709551615}])");
}

// The owner flag is derived by comparing the player's data id with the tribe owner's: 7 and 7 give
// 1, 8 and 7 give 0. For e3 both ids are missing, and two missing ids must not count as equal.
TEST_F(PlayerTables, ServerDataUpsertReplacesEveryColumnAndMarksTheTribeOwner) {
    auto owner = record("e1");
    owner.player_data_id = 7;
    owner.tribe_owner_data_id = 7;
    owner.tribe_name = "Raptors";
    owner.tribe_id = 99;
    owner.level = 42;
    owner.tribe_members = R"([{"name":"Rex","player_data_id":7}])";
    owner.is_admin = true;
    auto member = record("e2");
    member.player_data_id = 8;
    member.tribe_owner_data_id = 7;
    auto alone = record("e3");  // no owner id: not the owner, flags 0 and not NULL
    alone.level = 1;
    auto n = sync_player_server_data(conn, {owner, member, alone});
    ASSERT_TRUE(n.ok()) << n.error();
    EXPECT_EQ(*n, 3u);
    EXPECT_EQ(query_rows(conn,
                         "SELECT eosid, is_tribe_owner, is_admin, is_tribe_admin, tribe_name, level FROM "
                         "player_server_data ORDER BY id"),
              "e1|1|1|0|Raptors|42\ne2|0|0|0|NULL|NULL\ne3|0|0|0|NULL|1");
    const auto first_seen = query_text(conn, "SELECT first_seen FROM player_server_data WHERE eosid = 'e1'");

    // Seen again without a tribe: the old values do not survive; first_seen does.
    auto again = record("e1");
    // Apart from level and last_seen this record has only the helper's defaults. The upsert writes
    // those too, so the tribe, the admin flag and the member list are cleared.
    again.level = 43;
    again.last_seen = 900;
    ASSERT_TRUE(sync_player_server_data(conn, {again}).ok());
    EXPECT_EQ(
        query_rows(conn,
                   "SELECT tribe_name, tribe_id, is_tribe_owner, is_admin, level, last_seen, tribe_members "
                   "FROM player_server_data WHERE eosid = 'e1'"),
        "NULL|NULL|0|0|43|900|NULL");
    EXPECT_EQ(query_text(conn, "SELECT first_seen FROM player_server_data WHERE eosid = 'e1'"), first_seen);
    // The second record for e1 on p1 replaced its row instead of adding one, so three rows remain.
    EXPECT_EQ(query_text(conn, "SELECT COUNT(*) FROM player_server_data"), "3");

    // Ids above the signed range are stored by their bits.
    auto big = record("e4");
    big.player_data_id = 18446744073709551615ull;
    ASSERT_TRUE(sync_player_server_data(conn, {big}).ok());
    // All 64 bits are set in this id, which SQLite's signed integer shows as -1. Readers have to
    // convert back to unsigned to get the id.
    EXPECT_EQ(query_text(conn, "SELECT player_data_id FROM player_server_data WHERE eosid = 'e4'"), "-1");
}

// The same stopping rule as the player sync: e1 is kept, e2 fails on its unknown server and e3 is
// not reached.
TEST_F(PlayerTables, ServerDataSyncStopsAtTheFailingRecord) {
    auto n = sync_player_server_data(conn, {record("e1"), record("e2", "nowhere"), record("e3")});
    ASSERT_FALSE(n.ok());
    EXPECT_EQ(n.error(), "FOREIGN KEY constraint failed");
    EXPECT_EQ(query_rows(conn, "SELECT eosid FROM player_server_data"), "e1");
}

TEST_F(PlayerTables, ServerDataIsReadNewestFirstAsThePagesSeeIt) {
    auto a = record("e1");
    a.is_admin = true;
    a.tribe_members = "[]";
    a.level = 5;
    // The same player on another server gets a second row, since rows are kept per player and
    // server. This one is id 2 and, at 900, the newer.
    auto b = record("e1", "p2");
    b.last_seen = 900;
    ASSERT_TRUE(sync_player_server_data(conn, {a, b}).ok());
    auto rows = get_player_server_data(conn, "e1");
    ASSERT_TRUE(rows.ok()) << rows.error();
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ((*rows)[0].server_uuid, "p2");
    auto json = to_json((*rows)[1]);
    // Blanked so that the whole object can be compared with fixed text.
    json["first_seen"] = 0;
    EXPECT_EQ(
        json_write(json),
        R"({"id":1,"eosid":"e1","server_uuid":"p1","server_name":"Island","player_data_id":null,"level":5,)"
        R"("tribe_name":null,"tribe_id":null,"is_tribe_admin":false,"is_tribe_owner":false,)"
        R"("tribe_owner_data_id":null,"tribe_member_count":null,"tribe_members":"[]",)"
        R"("total_engram_points":null,"free_engram_points":null,"is_admin":true,"first_seen":0,)"
        R"("last_seen":500})");
    EXPECT_TRUE(get_player_server_data(conn, "E1")->empty());

    // A value outside its type fails the whole read.
    exec(conn, "UPDATE player_server_data SET level = 4294967296 WHERE id = 2");
    // 4294967296 is 2^32, one more than an unsigned 32-bit integer holds. Row 1 is still valid,
    // but the call returns an error rather than a partial list.
    EXPECT_FALSE(get_player_server_data(conn, "e1").ok());

    // The result tells whether a row was deleted: true the first time, false once the row is gone,
    // and neither is an error.
    EXPECT_TRUE(*delete_player_server_data(conn, 1));
    EXPECT_FALSE(*delete_player_server_data(conn, 1));
    // A deleted profile takes its rows with it.
    exec(conn, "DELETE FROM profiles WHERE uuid = 'p2'");
    // Row 1 was deleted above, so p2's row was the last one, and the cascade brings the count to
    // 0.
    EXPECT_EQ(query_text(conn, "SELECT COUNT(*) FROM player_server_data"), "0");
}

}  // namespace
}  // namespace vam::test
