// The RCON manager's commands through the router, on a real database file, against fake game
// servers on loopback ports.
#include <algorithm>
#include <memory>

#include "../support/database_fixture.hpp"
#include "../support/time_zone.hpp"
#include "commands/rcon_manager_commands.hpp"
#include "database/rcon_manager.hpp"
#include "rcon_fixture.hpp"

namespace vam {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::FakeArkServer;

// Sends the manager's requests through the router to fake game servers and compares what each run
// leaves behind: the reply, the command history, the game log rows, the events sent to the page
// and the servers' own transcripts. A server has to be started and its install path registered as
// a profile before a command can reach it. Servers are contacted side by side, so the checks rely
// on an order only within one server or where the code guarantees it. Later tests cover history,
// presets, groups, connectivity and player sync, mostly with SQL for setting up and checking rows.
class RconManager : public testing::RconFixture {
  protected:
    // Capturing starts before any command runs, so that no event of a test is missed.
    void SetUp() override {
        RconFixture::SetUp();
        capture("rcon-game-log");
    }
    // call_ok only requires that the command was answered. The "success" inside the reply can
    // still be false, and each test checks it itself.
    Json execute(Json request) {
        return call_ok("execute_rcon_manager_command", {{"request", std::move(request)}});
    }
};

// ---- Commands on servers.

TEST_F(RconManager, BroadcastRecordsSummaryFirstThenEachServerWithItsOutcome) {
    FakeArkServer a{"mgr-a"}, b{"mgr-b"}, c{"mgr-c"};
    // Server b turns RCON connections away, so one of three targets fails while the others answer.
    b.write_control({{"rcon_refuse", true}});
    a.start();
    b.start({}, false);
    c.start();
    add_profile("uuid-a", "A", a.install_path(), "ta");
    add_profile("uuid-b", "B", b.install_path(), "tb");
    add_profile("uuid-c", "C", c.install_path(), "tc");

    // A null execution type is accepted and recorded as "manual".
    auto reply = execute({{"command", "ListPlayers"}, {"execution_type", nullptr}});
    // One server that succeeds is enough for the overall success; b's failure shows only in its
    // own entry.
    EXPECT_EQ(reply["success"], true);
    ASSERT_EQ(reply["results"].size(), 3u);
    EXPECT_EQ(reply["results"]["uuid-a"], json_sorted(Json{{"success", true},
                                                           {"response", "No Players Connected"},
                                                           {"error", nullptr},
                                                           {"profile_name", "A"}}));
    const auto& refused = reply["results"]["uuid-b"];
    EXPECT_EQ(refused["success"], false);
    EXPECT_EQ(refused["response"], "");
    // Only the start of the reason is fixed, as the rest comes from the failed connection. The
    // full text is kept to compare it with the log row further down.
    const std::string reason = refused["error"].get<std::string>();
    EXPECT_EQ(reason.rfind("Failed to create RCON client: ", 0), 0u) << reason;
    EXPECT_EQ(a.commands(), std::vector<std::string>{"ListPlayers"});
    EXPECT_EQ(c.commands(), std::vector<std::string>{"ListPlayers"});

    // The summary row is written before any server is contacted; the servers' rows follow.
    EXPECT_EQ(sql("SELECT IFNULL(profile_uuid, 'NULL'), response, success, execution_type FROM "
                  "rcon_command_history ORDER BY id LIMIT 1"),
              "NULL|Broadcast command sent to 3 servers|1|manual");
    // Sorted by profile because the servers finish in no fixed order. The failed attempt has a row
    // as well, with an empty response and success 0; its reason isn't stored here.
    EXPECT_EQ(sql("SELECT profile_uuid, command, response, success, execution_type FROM rcon_command_history "
                  "WHERE profile_uuid IS NOT NULL ORDER BY profile_uuid"),
              "uuid-a|ListPlayers|No Players Connected|1|manual\n"
              "uuid-b|ListPlayers||0|manual\n"
              "uuid-c|ListPlayers|No Players Connected|1|manual");

    // Two rows per server; a failed attempt is recorded as its error, never as a received command.
    auto logs = rows();
    ASSERT_EQ(logs.size(), 6u);
    for (const std::string uuid : {"uuid-a", "uuid-b", "uuid-c"}) {
        // Rows of different servers may be mixed, so each server's two rows are picked out first.
        // Within one server the command comes before its outcome.
        std::vector<testing::GameLogRow> mine;
        std::copy_if(logs.begin(), logs.end(), std::back_inserter(mine),
                     [&](const auto& r) { return r.profile_uuid == uuid; });
        ASSERT_EQ(mine.size(), 2u) << uuid;
        EXPECT_EQ(mine[0].log_content, "COMMAND: ListPlayers");
        EXPECT_EQ(mine[0].log_type, "command");
        // The outcome is stamped one unit later than the command, so sorting by time keeps the
        // pair in order: a command at 500 has its response at 501.
        EXPECT_EQ(mine[1].timestamp, mine[0].timestamp + 1);
        EXPECT_EQ(mine[1].source, "Manual");
        if (uuid == "uuid-b") {
            EXPECT_EQ(mine[1].log_content, "ERROR: " + reason);
            EXPECT_EQ(mine[1].log_type, "command_error");
        } else {
            EXPECT_EQ(mine[1].log_content, "RESPONSE: No Players Connected");
            EXPECT_EQ(mine[1].log_type, "command_response");
        }
    }
    // There is one event for each log row, so three servers give six, and the failed server
    // accounts for the only error among them.
    auto ev = events("rcon-game-log");
    ASSERT_EQ(ev.size(), 6u);
    EXPECT_EQ(
        std::count_if(ev.begin(), ev.end(), [](const Json& e) { return e["log_type"] == "command_error"; }),
        1);
    EXPECT_EQ(ev.back().size(), 5u);
}

// A list without a match is not a broadcast: neither the summary nor any other row is written.
// Profile ids are compared with their letter case, so "UUID-A" doesn't find "uuid-a". The server
// is never started, as nothing should try to reach it.
TEST_F(RconManager, NoMatchingTargetsAnswersFalseAndWritesNothing) {
    FakeArkServer a{"mgr-a"};
    add_profile("uuid-a", "A", a.install_path(), "ta");
    for (const Json& uuids : {Json::array(), Json::array({"UUID-A", "nobody"})}) {
        EXPECT_EQ(body_ok("execute_rcon_manager_command",
                          {{"request", {{"command", "ListPlayers"}, {"profile_uuids", uuids}}}}),
                  R"({"success":false,"results":{}})");
    }
    EXPECT_EQ(sql("SELECT COUNT(*) FROM rcon_command_history"), "0");
    EXPECT_TRUE(rows().empty());
    EXPECT_TRUE(events("rcon-game-log").empty());
}

// Leaving the list out means a broadcast, and its summary row is written even when there are no
// profiles. That is the difference from an empty list, which writes nothing.
TEST_F(RconManager, BroadcastWithoutProfilesStillWritesItsSummary) {
    EXPECT_EQ(body_ok("execute_rcon_manager_command", {{"request", {{"command", "SaveWorld"}}}}),
              R"({"success":false,"results":{}})");
    EXPECT_EQ(sql("SELECT response FROM rcon_command_history"), "Broadcast command sent to 0 servers");
}

TEST_F(RconManager, BlankReplyIsASuccessShownAsNoResponseAndTheTypeIsKept) {
    FakeArkServer a{"mgr-a"};
    // The server answers with a single space, which is a reply but has nothing to show.
    a.write_control({{"responses", {{"Broadcast", " "}}}});
    a.start();
    add_profile("uuid-a", "A", a.install_path(), "ta");
    add_profile("uuid-x", "X", "/nonexistent/install", "tx");
    auto reply =
        execute({{"command", "Broadcast hi"}, {"profile_uuids", {"uuid-a"}}, {"execution_type", "pool"}});
    EXPECT_EQ(reply["success"], true);
    EXPECT_EQ(reply["results"].size(), 1u);  // only the profile asked for
    // The reply and the history keep the space as received; only the game log puts a readable text
    // in its place.
    EXPECT_EQ(reply["results"]["uuid-a"]["response"], " ");
    // The result is a single row, so a run with a list of profiles writes no summary row.
    EXPECT_EQ(sql("SELECT response, success, execution_type FROM rcon_command_history"), " |1|pool");
    auto logs = rows();
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[1].log_content, "RESPONSE: Server received. But no response!!");
}

TEST_F(RconManager, SaveWorldGoesThroughThePluginFirstAndFallsBackToRcon) {
    // The pipe folder is set through the environment before the servers start, so that the plugin
    // and the manager use the same place. It is a fresh folder, which keeps out pipes left by
    // other tests.
    testing::TempDir pipes{"mgr-pipes"};
    ::setenv("VAM_PIPE_DIR", (pipes.path() / "pipes").c_str(), 1);
    FakeArkServer a{"mgr-a"}, b{"mgr-b"};
    // The plugin has to be in place before start() for its pipe to appear.
    a.install_plugin("uuid-a", "tok-a");
    b.install_plugin("uuid-b", "tok-b");
    b.write_control({{"plugin_fail", true}, {"plugin_error", "busy"}});
    a.start();
    b.start();
    // Without this wait the save could find no pipe yet and go over RCON, and the order checked
    // for A would be wrong.
    ASSERT_TRUE(a.wait_for_plugin_pipe(10s));
    ASSERT_TRUE(b.wait_for_plugin_pipe(10s));
    add_profile("uuid-a", "A", a.install_path(), "ta");
    add_profile("uuid-b", "B", b.install_path(), "tb");
    // Must exist before the command runs, as it is the source for the fallback message checked
    // below.
    test::LogCapture log("commands::rcon_manager_commands");

    auto reply = execute({{"command", "ListPlayers"}, {"save_world_before_execute", true}});
    EXPECT_EQ(reply["success"], true);

    // The plugin saved A's world before the command arrived.
    std::vector<std::string> order;
    // The transcript holds other entries too, so only pipe and RCON commands are picked, in the
    // order in which they arrived.
    for (const auto& l : a.transcript())
        if (l["channel"] == "pipe")
            order.push_back("pipe " + l["op"].get<std::string>());
        else if (l["channel"] == "rcon")
            order.push_back("rcon " + l["command"].get<std::string>());
    EXPECT_EQ(order, (std::vector<std::string>{"pipe saveworld", "rcon ListPlayers"}));
    // B's plugin refused: the save went over RCON, then the command.
    EXPECT_EQ(b.commands(), (std::vector<std::string>{"SaveWorld", "ListPlayers"}));
    EXPECT_TRUE(log.contains(
        "[RCON-MANAGER] SaveWorld via Local Bridge failed on [B] (uuid-b), falling back to RCON: "))
        << ::testing::PrintToString(log.lines());
    EXPECT_FALSE(log.contains("failed on [A]"));
    // Two servers with two rows each: the save before the command gets no game log rows, whichever
    // way it went.
    EXPECT_EQ(rows().size(), 4u);
    ::unsetenv("VAM_PIPE_DIR");
}

// If the save fails, the command must not run on that server, since it could then act on a world
// that isn't saved. The other servers are unaffected, and B's success makes the whole reply a
// success.
TEST_F(RconManager, FailedSaveSkipsThatServerWithoutRowsAndTheOthersGoOn) {
    FakeArkServer a{"mgr-a"}, b{"mgr-b"};
    a.write_control({{"rcon_refuse", true}});
    a.start({}, false);
    b.start();
    add_profile("uuid-a", "A", a.install_path(), "ta");
    add_profile("uuid-b", "B", b.install_path(), "tb");

    auto reply = execute({{"command", "ListPlayers"}, {"save_world_before_execute", true}});
    EXPECT_EQ(reply["success"], true);
    const std::string error = reply["results"]["uuid-a"]["error"].get<std::string>();
    EXPECT_EQ(error.rfind("SaveWorld failed before command execution: Failed to create RCON client: ", 0), 0u)
        << error;
    // The ending ". Command was not executed." is 27 characters long. It is checked separately
    // because the reason in the middle varies.
    EXPECT_EQ(error.substr(error.size() - 27), ". Command was not executed.");
    EXPECT_EQ(reply["results"]["uuid-a"]["response"], "");
    EXPECT_EQ(b.commands(), (std::vector<std::string>{"SaveWorld", "ListPlayers"}));
    // This differs from a command that fails by itself, which does get a history row with success
    // 0. The broadcast's summary row has no profile and so isn't counted.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM rcon_command_history WHERE profile_uuid = 'uuid-a'"), "0");
    EXPECT_TRUE(rows("profile_uuid = 'uuid-a'").empty());
    EXPECT_EQ(rows("profile_uuid = 'uuid-b'").size(), 2u);
}

TEST_F(RconManager, ASlowServerDoesNotHoldTheOthersBack) {
    // The slow server comes first in the profile list; contacted one after another, its rows
    // would be written first.
    FakeArkServer slow{"mgr-slow"}, fast{"mgr-fast"};
    // The reply takes six seconds, far longer than the fast server needs, so the order of the rows
    // below doesn't hang on small timing differences.
    slow.write_control({{"rcon_reply_delay_ms", 6000}});
    slow.start();
    fast.start();
    add_profile("uuid-a", "Slow", slow.install_path(), "ta");
    add_profile("uuid-b", "Fast", fast.install_path(), "tb");
    auto reply = execute({{"command", "SaveWorld"}});
    EXPECT_EQ(reply["success"], true);
    auto logs = rows();
    ASSERT_EQ(logs.size(), 4u);
    // The rows are written as each server finishes, not collected until the last one is done: the
    // fast server's pair is there before the slow one's.
    EXPECT_EQ(logs[0].profile_uuid, "uuid-b");
    EXPECT_EQ(logs[1].profile_uuid, "uuid-b");
    EXPECT_EQ(logs[2].profile_uuid, "uuid-a");
    EXPECT_EQ(logs[3].profile_uuid, "uuid-a");
    // The history shows the same order, with the broadcast's summary in front because it is
    // written before the servers are contacted.
    EXPECT_EQ(sql("SELECT IFNULL(profile_uuid, 'NULL') FROM rcon_command_history ORDER BY id"),
              "NULL\nuuid-b\nuuid-a");
}

// Nine servers against a limit of eight: the ninth can start only when one of the first eight has
// its reply, which takes at least the delay.
TEST_F(RconManager, NoMoreThanEightServersAreContactedAtOnce) {
    constexpr int kDelayMs = 1500;
    std::vector<std::unique_ptr<FakeArkServer>> servers;
    for (int i = 0; i < 9; ++i) {
        servers.push_back(std::make_unique<FakeArkServer>("mgr-wide"));
        servers.back()->write_control({{"rcon_reply_delay_ms", kDelayMs}});
        servers.back()->start();
        add_profile("uuid-" + std::to_string(i), "S" + std::to_string(i), servers.back()->install_path(),
                    "t" + std::to_string(i));
    }
    auto reply = execute({{"command", "SaveWorld"}});
    EXPECT_EQ(reply["success"], true);
    EXPECT_EQ(reply["results"].size(), 9u);
    // When each server received the command (one clock for all): the ninth waited for a reply.
    std::vector<std::int64_t> received;
    // Logins are in the transcript as well, so only entries of the "rcon" channel are taken: one
    // command from each server.
    for (const auto& s : servers)
        for (const auto& l : s->transcript())
            if (l["channel"] == "rcon") received.push_back(l["time_ms"].get<std::int64_t>());
    ASSERT_EQ(received.size(), 9u);
    std::sort(received.begin(), received.end());
    // Sorted, index 0 is the first command to arrive and index 8 the last. Contacted all at once,
    // they would lie close together; with the limit, the gap is at least 1500 ms. This bounds the
    // number from above only.
    EXPECT_GE(received[8] - received[0], kDelayMs);
}

TEST_F(RconManager, PoisonedDatabaseLockFailsBeforeAnythingRuns) {
    // Leaves the lock as it is after a task has failed while holding it. Commands that need the
    // database must then answer with an error instead of working on a state that may be half
    // changed.
    db->poison_for_test();
    const std::string expected = "Database lock error: poisoned lock: another task failed inside";
    EXPECT_EQ(error_of("execute_rcon_manager_command", {{"request", {{"command", "SaveWorld"}}}}), expected);
    EXPECT_EQ(error_of("get_rcon_command_history", Json::object()), expected);
    EXPECT_EQ(error_of("get_server_groups", Json::object()), expected);
    EXPECT_EQ(error_of("test_all_rcon_connectivity", Json::object()), expected);
}

// ---- Command history.

class RconHistory : public RconManager {
  protected:
    // The profile has to exist because history rows refer to it through a foreign key.
    void SetUp() override {
        RconManager::SetUp();
        add_profile("uuid-a", "A", "/srv/a", "ta");
    }
    // Takes one or more complete value lists as SQL text, in the column order given here. Being
    // raw SQL, it can also store flags of the wrong type and exact timestamps.
    void insert(const std::string& values) {
        exec(
            "INSERT INTO rcon_command_history (profile_uuid, command, response, success, timestamp, "
            "execution_type) VALUES " +
            values);
    }
    Json data(const std::string& command, Json args = Json::object()) {
        auto reply = call_ok(command, std::move(args));
        EXPECT_EQ(reply["success"], true);
        return reply["data"];
    }
};

TEST_F(RconHistory, PagesAreNewestFirstAndAnOffsetNeedsALimit) {
    // Row cN gets the time 1000 + N, so the newest is c25 at 1025.
    for (int i = 1; i <= 25; ++i)
        insert("('uuid-a', 'c" + std::to_string(i) + "', '', 1, " + std::to_string(1000 + i) + ", 'manual')");
    auto commands = [](const Json& d) {
        std::string out;
        for (const auto& e : d) out += e["command"].get<std::string>() + " ";
        return out;
    };
    // The offset skips the ten newest, c25 to c16, and the next ten are c15 to c6.
    EXPECT_EQ(commands(data("get_rcon_command_history", {{"limit", 10}, {"offset", 10}})),
              "c15 c14 c13 c12 c11 c10 c9 c8 c7 c6 ");
    // With a null limit the offset of 5 is ignored, so all 25 rows come back and not 20.
    EXPECT_EQ(data("get_rcon_command_history", {{"limit", nullptr}, {"offset", 5}}).size(), 25u);
    // A limit of 0 is taken literally and isn't replaced by the default.
    EXPECT_EQ(data("get_rcon_command_history", {{"limit", 0}}), Json::array());
    // A negative limit is refused while the arguments are read.
    EXPECT_EQ(error_of("get_rcon_command_history", {{"limit", -1}}).rfind("invalid args `limit`", 0), 0u);
}

// Without a limit the page gets the newest hundred; what is stored is cut to its caps, and only
// the newest rows are kept.
TEST_F(RconHistory, ListingsAndRowsAreBounded) {
    for (int i = 1; i <= 120; ++i)
        insert("('uuid-a', 'c" + std::to_string(i) + "', '', 1, " + std::to_string(1000 + i) + ", 'manual')");
    const Json page = data("get_rcon_command_history");
    // Of the 120 rows the page gets c120 down to c21.
    ASSERT_EQ(page.size(), 100u);
    EXPECT_EQ(page[0]["command"], "c120");

    // The database functions are called directly from here on, and they need the lock to be held.
    // It stays held to the end of the test, so no command may go through the router below this
    // line.
    auto g = db->lock();
    ASSERT_TRUE(g.ok());
    const std::string big(1 << 20, 'x');
    // The last character takes two bytes, so the text is one byte over the cap. Cutting exactly at
    // the cap would leave half a character and break the UTF-8.
    const std::string accented = std::string(database::kHistoryCommandCap - 1, 'a') + "\xC3\xA9";
    ASSERT_TRUE(database::insert_command_history(**g, std::string("uuid-a"), big, big, true, "manual").ok());
    ASSERT_TRUE(
        database::insert_command_history(**g, std::string("uuid-a"), accented, "", true, "manual").ok());
    // length() on text counts characters; the cast to BLOB makes it count bytes, which is what the
    // caps are measured in.
    EXPECT_EQ(
        test::query_rows(**g,
                         "SELECT length(CAST(command AS BLOB)) || ',' || length(CAST(response AS BLOB)) "
                         "FROM rcon_command_history WHERE command LIKE 'x%'"),
        std::to_string(database::kHistoryCommandCap) + "," + std::to_string(database::kHistoryResponseCap));
    // The cut falls back to the last whole character, which leaves one byte less than the cap.
    EXPECT_EQ(test::query_rows(**g,
                               "SELECT length(CAST(command AS BLOB)) FROM rcon_command_history "
                               "WHERE command LIKE 'aaa%'"),
              std::to_string(database::kHistoryCommandCap - 1));
    // One transaction around the many inserts, as committing each one separately to a file would
    // be slow.
    ASSERT_TRUE((*g)->execute_batch("BEGIN").ok());
    // Adds as many rows as are kept in total, on top of those already there. The count can then
    // stay at the limit only if inserting also removes old rows.
    for (std::int64_t i = 0; i < database::kHistoryKeptRows; ++i)
        ASSERT_TRUE(database::insert_command_history(**g, std::nullopt, "n", "", true, "manual").ok());
    ASSERT_TRUE((*g)->execute_batch("COMMIT").ok());
    EXPECT_EQ(test::query_rows(**g, "SELECT count(*) FROM rcon_command_history"),
              std::to_string(database::kHistoryKeptRows));
}

TEST_F(RconHistory, ProfileFilterLenientFlagsAndKeyOrder) {
    // The ids follow the order of insertion, so the summary row is 1 and command 'a' is 2, the id
    // expected in the body below.
    insert(
        "(NULL, 'all', 'Broadcast command sent to 1 servers', 1, 10, 'manual'),"
        "('uuid-a', 'a', 'r', 'true', 9, 'pool'), ('uuid-a', 'b', '', 'false', 8, 'manual'),"
        "('uuid-a', 'c', '', 2, 7, 'manual'), ('uuid-a', 'd', '', 1.5, 6, 'manual')");
    auto body = body_ok("get_rcon_command_history", {{"profileUuid", "uuid-a"}, {"limit", 1}});
    EXPECT_EQ(
        body,
        R"({"success":true,"message":"Command history retrieved successfully","data":[{"command":"a",)"
        R"("execution_type":"pool","id":2,"profile_uuid":"uuid-a","response":"r","success":true,"timestamp":9}]})");
    std::string flags;
    for (const auto& e : data("get_rcon_command_history", {{"profileUuid", "uuid-a"}}))
        flags += e["success"].get<bool>() ? "1" : "0";
    // Newest first the flags are 'true', 'false', 2 and 1.5: the text 'true' and the whole number
    // 2 count as success, 'false' and the fraction don't.
    EXPECT_EQ(flags, "1010");
    // An empty profile id is a filter that matches nothing, not the same as no filter. Without
    // one, the summary row is listed too, which makes five.
    EXPECT_EQ(data("get_rcon_command_history", {{"profileUuid", ""}}), Json::array());
    EXPECT_EQ(data("get_rcon_command_history").size(), 5u);
}

TEST_F(RconHistory, ANullResponseFailsTheWholeList) {
    // The table is built again without its constraints, so that a NULL response can be stored at
    // all.
    exec(
        "CREATE TABLE h AS SELECT * FROM rcon_command_history; DROP TABLE rcon_command_history;"
        "CREATE TABLE rcon_command_history (id INTEGER PRIMARY KEY, profile_uuid TEXT, command TEXT, "
        "response TEXT, success, timestamp INTEGER, execution_type TEXT);");
    insert("('uuid-a', 'ok', 'fine', 1, 2, 'manual'), ('uuid-a', 'bad', NULL, 1, 1, 'manual')");
    // The row that reads well isn't returned either: the list comes back whole or as an error.
    EXPECT_EQ(error_of("get_rcon_command_history", Json::object()).rfind("Database error: ", 0), 0u);
}

TEST_F(RconHistory, ExportNamesServersInLocalTimeAndClearEmptiesIt) {
    // Formatted times depend on the zone, so it is fixed for the test.
    testing::InZone berlin(testing::berlin_zone());
    insert(
        "(NULL, 'all', 'Broadcast command sent to 2 servers', 1, 0, 'manual'),"
        "('uuid-a', 'one', 'x', 1, 3600, 'manual')");
    // Foreign keys are switched off just for this insert, which names a profile that doesn't
    // exist, and are switched on again right after it.
    exec(
        "PRAGMA foreign_keys = OFF; INSERT INTO rcon_command_history (profile_uuid, command, response, "
        "success, "
        "timestamp, execution_type) VALUES ('uuid-gone', 'old', '', 0, 7200, 'scheduled'); PRAGMA "
        "foreign_keys = ON;");
    auto rows = data("get_rcon_command_history_for_export");
    ASSERT_EQ(rows.size(), 3u);
    // Newest first, the rows show the three cases of a server name: a profile that isn't there, a
    // known one, and a row without a profile, which stands for a broadcast.
    EXPECT_EQ(rows[0]["server_name"], "Unknown Server");
    EXPECT_EQ(rows[0]["profile_uuid"], "uuid-gone");
    EXPECT_EQ(rows[1]["server_name"], "A");
    EXPECT_EQ(rows[2]["server_name"], "Broadcast");
    EXPECT_EQ(rows[2]["profile_uuid"], nullptr);
    // Timestamp 0 is midnight UTC, and Berlin was one hour ahead in January 1970.
    EXPECT_EQ(rows[2]["formatted_timestamp"], "1970-01-01 01:00:00");
    // The seven stored columns plus the server name and the formatted time.
    EXPECT_EQ(rows[2].size(), 9u);

    EXPECT_EQ(body_ok("clear_rcon_command_history", Json::object()),
              R"({"success":true,"message":"Command history cleared successfully","data":null})");
    EXPECT_EQ(data("get_rcon_command_history_for_export"), Json::array());
}

// ---- Preset commands.

TEST_F(RconManager, PresetsListSystemOnesFirstAndNamesStayUnique) {
    // Gives the names in list order, with "*" after a system preset, so that order and kind are
    // checked in one comparison.
    auto list = [&](bool system) {
        std::string out;
        // Kept in a variable of its own because the reply is a temporary. Looping directly over
        // its ["data"] could leave the loop with a reference into an object that is already
        // destroyed.
        const auto presets = call_ok("get_rcon_preset_commands", {{"includeSystem", system}})["data"];
        for (const auto& p : presets)
            out += p["name"].get<std::string>() + (p["is_system"].get<bool>() ? "*" : "") + ";";
        return out;
    };
    // These presets are there before the test adds any, so a new database brings them along. They
    // are sorted by name.
    EXPECT_EQ(list(true),
              "Ban Player*;Broadcast Message*;Kick Player*;Kill All Wild Dinos*;List Players*;Save World*;"
              "Server Chat*;Unban Player*;");
    EXPECT_EQ(list(false), "");

    auto created =
        call_ok("create_rcon_preset_command", {{"request", {{"name", "zed"}, {"command", "Zap"}}}});
    EXPECT_EQ(created["message"], "Preset command created successfully");
    const auto id = created["data"].get<std::int64_t>();
    ASSERT_TRUE(call("create_rcon_preset_command",
                     {{"request", {{"name", "Alpha"}, {"command", "A"}, {"description", ""}}}})
                    .ok);
    EXPECT_EQ(list(false), "Alpha;zed;");  // bytes order: capitals first

    // System presets and the user's own share one set of names.
    const auto taken =
        error_of("create_rcon_preset_command", {{"request", {{"name", "Save World"}, {"command", "x"}}}});
    EXPECT_EQ(taken, "Database error: UNIQUE constraint failed: rcon_preset_commands.name");
    EXPECT_EQ(error_of("update_rcon_preset_command",
                       {{"request", {{"name", "Alpha"}, {"command", "x"}}}, {"id", id}}),
              "Database error: UNIQUE constraint failed: rcon_preset_commands.name");

    // Saving a preset under its current name is no clash with itself.
    ASSERT_TRUE(
        call("update_rcon_preset_command", {{"request", {{"name", "zed"}, {"command", "Zap2"}}}, {"id", id}})
            .ok);
    ASSERT_TRUE(
        call("update_rcon_preset_command", {{"request", {{"name", "n"}, {"command", "c"}}}, {"id", 9999}})
            .ok);
    auto mine = call_ok("get_rcon_preset_commands", {{"includeSystem", false}})["data"];
    // An empty description stays an empty string, while one that was never sent is null.
    EXPECT_EQ(mine[0]["description"], "");
    EXPECT_EQ(mine[1]["id"], id);
    EXPECT_EQ(mine[1]["command"], "Zap2");
    EXPECT_EQ(mine[1]["description"], nullptr);
    EXPECT_EQ(mine[1]["is_system"], false);

    // Index 5 is "Save World" in the sorted list: no preset of the user remains in front of it
    // only because system ones come first. A system preset can be deleted like any other.
    auto save_world = call_ok("get_rcon_preset_commands", {{"includeSystem", true}})["data"][5]["id"];
    EXPECT_EQ(body_ok("delete_rcon_preset_command", {{"id", save_world}}),
              R"({"success":true,"message":"Preset command deleted successfully","data":null})");
    EXPECT_EQ(sql("SELECT COUNT(*) FROM rcon_preset_commands WHERE name = 'Save World'"), "0");
}

// ---- Server groups.

TEST_F(RconManager, GroupsKeepTheirMembersAndDeleteTheirSchedules) {
    add_profile("uuid-a", "A", "/srv/a", "ta");
    add_profile("uuid-b", "B", "/srv/b", "tb");
    // The same profile is sent twice but stored as one member, so no error comes from the
    // repetition.
    auto created =
        call_ok("create_rcon_server_group",
                {{"request", {{"name", "Zeta"}, {"color", "#f00"}, {"member_uuids", {"uuid-a", "uuid-a"}}}}});
    EXPECT_EQ(created["message"], "Server group created successfully");
    const auto zeta = created["data"].get<std::int64_t>();
    EXPECT_EQ(sql("SELECT COUNT(*) FROM rcon_server_group_members"), "1");

    // A member that is no profile fails on the foreign key; the group and the members before it stay.
    auto bad = error_of("create_rcon_server_group",
                        {{"request", {{"name", "alpha"}, {"member_uuids", {"uuid-b", "nobody"}}}}});
    EXPECT_EQ(bad, "Database error: FOREIGN KEY constraint failed");
    // The group 'alpha' therefore exists although its creation was answered with an error, and the
    // clash of names further down relies on it.
    EXPECT_EQ(sql("SELECT g.name, m.profile_uuid FROM rcon_server_groups g JOIN rcon_server_group_members m "
                  "ON m.group_id = g.id WHERE g.name = 'alpha'"),
              "alpha|uuid-b");

    auto body = body_ok("get_server_groups", Json::object());
    // The creation time varies, so the text is checked in two pieces, before and after it.
    EXPECT_NE(body.find(R"("data":[{"color":"#f00","created_at":)"), std::string::npos) << body;
    EXPECT_NE(body.find(R"(,"description":null,"id":)" + std::to_string(zeta) +
                        R"(,"members":["uuid-a"],"name":"Zeta"})"),
              std::string::npos)
        << body;
    // Groups are sorted by bytes, so the capital letter comes first.
    EXPECT_LT(body.find("Zeta"), body.find("alpha"));

    // An update replaces the whole group: the members become exactly those sent, and the colour,
    // left out here, is cleared.
    ASSERT_TRUE(call("update_rcon_server_group",
                     {{"request", {{"id", zeta}, {"name", "Zeta"}, {"member_uuids", {"uuid-b"}}}}})
                    .ok);
    EXPECT_EQ(sql("SELECT profile_uuid, IFNULL(color, 'NULL') FROM rcon_server_group_members m JOIN "
                  "rcon_server_groups g ON g.id = m.group_id WHERE g.id = " +
                  std::to_string(zeta)),
              "uuid-b|NULL");
    EXPECT_EQ(error_of("update_rcon_server_group",
                       {{"request", {{"id", zeta}, {"name", "alpha"}, {"member_uuids", Json::array()}}}}),
              "Database error: UNIQUE constraint failed: rcon_server_groups.name");

    exec(
        "INSERT INTO rcon_scheduled_commands (server_group_id, command, schedule_type, schedule_value, "
        "created_at) "
        "VALUES (" +
        std::to_string(zeta) + ", 'SaveWorld', 'interval', '{}', 0)");
    EXPECT_EQ(body_ok("delete_rcon_server_group", {{"id", zeta}}),
              R"({"success":true,"message":"Server group deleted successfully","data":null})");
    // A schedule for a deleted group is deleted with it, unlike the schedule of a deleted pool,
    // which stays as a switched-off row.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM rcon_scheduled_commands"), "0");
    EXPECT_EQ(sql("SELECT COUNT(*) FROM rcon_server_group_members WHERE group_id = " + std::to_string(zeta)),
              "0");
    // Deleting a group that doesn't exist is a success.
    ASSERT_TRUE(call("delete_rcon_server_group", {{"id", 424242}}).ok);
}

// ---- RCON connectivity test.

TEST_F(RconManager, ConnectivityTestReportsEachServerAndSucceedsAllTheSame) {
    FakeArkServer a{"mgr-a"}, b{"mgr-b"};
    a.start();
    // B's own command line changes the password the manager reads from its settings file.
    b.start({"TheIsland_WP?listen?ServerAdminPassword=other", "-as0123"});
    add_profile("uuid-a", "A", a.install_path(), "ta");
    add_profile("uuid-b", "B", b.install_path(), "tb");
    add_profile("uuid-c", "C", "/nonexistent/c", "tc");
    auto reply = call_ok("test_all_rcon_connectivity", Json::object());
    // Overall success means that the test ran to its end, not that the servers could be reached;
    // two of the three fail here.
    EXPECT_EQ(reply["success"], true);
    EXPECT_EQ(reply["message"], "RCON connectivity test completed");
    EXPECT_EQ(reply["data"]["uuid-a"],
              json_sorted(
                  Json{{"success", true}, {"message", "RCON connection successful"}, {"profile_name", "A"}}));
    // This server was reached but refused the password, a different failure from a connection that
    // can't be made.
    EXPECT_EQ(reply["data"]["uuid-b"]["message"],
              "RCON connection failed: RCON authentication was not successful");
    // Port and password come from the settings file, so without it the check ends before
    // connecting, and the message names the path that was tried.
    EXPECT_EQ(reply["data"]["uuid-c"]["message"],
              "RCON config error: GameUserSettings.ini not found at: "
              "/nonexistent/c/ShooterGame/Saved/Config/WindowsServer/GameUserSettings.ini");
    EXPECT_EQ(reply["data"]["uuid-c"]["success"], false);
    EXPECT_TRUE(a.commands().empty());  // a login, no command
    // Exactly one login, so the check neither repeats it nor logs in again.
    EXPECT_EQ(a.count("rcon-auth"), 1u);
}

// ---- Server list and player sync.

TEST_F(RconManager, ServerListAndPlayerSync) {
    EXPECT_EQ(body_ok("get_rcon_server_profiles", Json::object()),
              R"({"success":true,"message":"Server profiles retrieved successfully","data":[]})");
    add_profile("uuid-a", "A", "/srv/a", "ta");
    // The whole body is compared, which shows that a profile goes out with these three fields only
    // and in this order.
    EXPECT_EQ(body_ok("get_rcon_server_profiles", Json::object()),
              R"({"success":true,"message":"Server profiles retrieved successfully",)"
              R"("data":[{"uuid":"uuid-a","name":"A","install_path":"/srv/a"}]})");

    // Both entries have the same eosid, so they describe one player seen twice, the second time
    // under a new name and without an account name.
    Json players = Json::array({
        {{"name", "Rex"},
         {"account_name", "rexacct"},
         {"eosid", "e1"},
         {"server_uuid", "uuid-a"},
         {"server_name", "A"},
         {"last_seen", 100}},
        {{"name", "Rex2"},
         {"eosid", "e1"},
         {"server_uuid", "uuid-a"},
         {"server_name", "A"},
         {"last_seen", 200}},
    });
    // The number counts the entries sent, not the rows: two entries end up as one row.
    EXPECT_EQ(body_ok("save_rcon_players_to_database", {{"players", players}}),
              R"({"success":true,"message":"Successfully synced 2 players to database","data":2})");
    // The later entry replaces the earlier one completely. Its missing account name overwrites
    // "rexacct" with NULL.
    EXPECT_EQ(sql("SELECT name, IFNULL(account_name, 'NULL'), last_seen FROM player_storage"),
              "Rex2|NULL|200");
    EXPECT_EQ(call_ok("save_rcon_players_to_database", {{"players", Json::array()}})["data"], 0);
    // The time must be a whole number. One bad entry has the entire list refused while the
    // arguments are read.
    players[0]["last_seen"] = 1.5;
    EXPECT_NE(
        error_of("save_rcon_players_to_database", {{"players", players}}).find("invalid args `players`"),
        std::string::npos);
}

}  // namespace
}  // namespace vam
