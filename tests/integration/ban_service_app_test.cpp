// Bans in the running application, on its real clock, with three profiles whose fake game servers
// it starts itself: a ban made over its page server goes out as "BanPlayer" to each Online server
// once old enough, is retried on a server that hangs up on it, waits for a stopped one; banned players
// that a server lists are kicked; interrupted rows go out again; timed bans end; unbans go out.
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
using namespace std::chrono_literals;

const std::string kAppEosId = "0123456789abcdef0123456789abcdef";

struct Server {
    std::unique_ptr<FakeArkServer> fake;
    std::string uuid, name, tracking_id;
};

class BanApp : public ::testing::Test {
  protected:
    void SetUp() override {
        for (auto* s : {&a, &b, &c}) {
            const std::string n(1, static_cast<char>('a' + (s - &a)));
            *s = Server{std::make_unique<FakeArkServer>("ban-app"), "uuid-" + n,
                        std::string(1, static_cast<char>('A' + (s - &a))), database::new_tracking_id()};
            s->fake->write_control({{"startup_delay_ms", 50}});
            // The start copies the staged settings over the active ones.
            const auto staged = utils::staging_configs_dir(s->fake->install());
            fs::create_directories(staged);
            fs::copy_file(s->fake->config_dir() / "WindowsServer" / "GameUserSettings.ini",
                          staged / "GameUserSettings.ini");
        }
    }
    void TearDown() override {
        if (HasFailure()) ADD_FAILURE() << app.out() << app.err();
        if (started) {
            EXPECT_TRUE(app.terminate().ok());
            app.wait_exit();
        }
        // The servers were started by the application: end them by their marker.
        for (auto* s : {&a, &b, &c})
            for (int i = 0; i < 5; ++i) {
                auto pid = sm::find_server_pid(s->tracking_id, sm::take_game_process_snapshot());
                if (!pid) break;
                platform::force_kill_process(*pid);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
    }

    // The three profiles and `statements` in a fresh database, then the application on it.
    void launch(const std::vector<std::string>& statements = {}) {
        {
            auto conn = database::init_database(db_path.string());
            ASSERT_TRUE(conn.ok()) << conn.error();
            for (auto* s : {&a, &b, &c})
                test::exec(*conn, "INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES ('" +
                                      s->uuid + "', '" + s->name + "', '" + s->fake->install_path() + "', '" +
                                      s->tracking_id + "')");
            for (const auto& st : statements) test::exec(*conn, st);
        }
        app.start({"--no-window", "--port", "0"});
        started = true;
        ASSERT_FALSE(app.ui_url().empty()) << app.out() << app.err();
        ASSERT_TRUE(app.wait_for_out("Ban service started\n")) << app.out() << app.err();
        events.emplace(app.port(), app.token());
    }
    void start(const Server& s) {
        auto [status, body] = app.invoke("start_server", R"({"profileUuid":")" + s.uuid + R"("})");
        ASSERT_EQ(status, 200) << body;
    }
    std::string invoke_ok(const std::string& command, const json& args) {
        auto [status, body] = app.invoke(command, args.dump());
        EXPECT_EQ(status, 200) << command << ": " << body;
        return body;
    }
    static json ban(const std::string& eosid, json duration, const json& servers, bool permanent = false) {
        return {{"request",
                 {{"player_name", "Bob"},
                  {"eosid", eosid},
                  {"ban_reason", "griefing"},
                  {"ban_duration", duration},
                  {"is_permanent", permanent},
                  {"server_uuids", servers}}}};
    }
    std::string sql(const std::string& query) {
        auto conn = database::Connection::open(db_path.string());
        if (!conn.ok()) return conn.error();
        (void)conn->execute_batch("PRAGMA busy_timeout = 5000");
        return test::query_rows(*conn, query);
    }
    // When the server received `command`, in its own clock's milliseconds, in order.
    static std::vector<std::int64_t> received(const Server& s, const std::string& command) {
        std::vector<std::int64_t> out;
        for (const auto& l : s.fake->transcript())
            if (l["channel"] == "rcon" && l["command"] == command)
                out.push_back(l["time_ms"].get<std::int64_t>());
        return out;
    }
    // "ListPlayers" sent by the ban service (other services list players through the RCON pool,
    // which keeps no game log).
    int ban_service_lists(const Server& s) {
        return std::stoi(sql("SELECT COUNT(*) FROM rcon_game_logs WHERE profile_uuid = '" + s.uuid +
                             "' AND log_content = 'COMMAND: ListPlayers'"));
    }
    static std::size_t occurrences(const std::string& text, const std::string& part) {
        std::size_t n = 0;
        for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }

    RunningApp app;
    fs::path db_path = app.home / database::kDatabaseFileName;
    Server a, b, c;
    std::optional<EventWatcher> events;
    bool started = false;
};

TEST_F(BanApp, ABanOnAllServersReachesEachOnlineServerOnceOldEnoughAndItsListedPlayerIsKicked) {
    a.fake->write_control({{"players", {{{"name", "Bob"}, {"id", kAppEosId}}}}, {"startup_delay_ms", 50}});
    b.fake->write_control({{"rcon_fail_commands", {"BanPlayer"}}, {"startup_delay_ms", 50}});
    launch({"INSERT INTO player_storage (name, eosid, server_uuid, first_seen, last_seen) VALUES ('Bob', '" +
            kAppEosId + "', 'uuid-b', 1, 2)"});
    start(a);
    start(b);  // C stays stopped for now

    EXPECT_EQ(invoke_ok("ban_player", ban(kAppEosId, 3600, json::array())),
              R"("Player banned successfully. Ban ID: 1")");
    EXPECT_EQ(sql("SELECT id, server_uuids, banned_until - banned_at, is_permanent FROM banned_players"),
              "1|all|3600|0");
    EXPECT_EQ(
        sql("SELECT server_uuid, command_type, status, retry_count FROM ban_queue ORDER BY server_uuid"),
        "uuid-a|ban|pending|0\nuuid-b|ban|pending|0\nuuid-c|ban|pending|0");
    // One note on the player's record, however many servers the ban reaches.
    const auto until = sql("SELECT banned_until FROM banned_players");
    const auto notes = sql("SELECT audit_notes FROM player_storage");
    auto parsed = json::parse(notes);
    ASSERT_EQ(parsed.size(), 1u) << notes;
    EXPECT_EQ(parsed[0]["category"], "ban");
    EXPECT_EQ(parsed[0]["note"],
              "[SYSTEM - BAN] Player banned until timestamp " + until + ". Reason: griefing");

    // B's row, watched from now on: its states between passes, in order.
    std::vector<std::string> seen;
    auto watch_b = [&] {
        const auto row = sql(
            "SELECT status || '|' || retry_count || '|' || (error_message IS NOT NULL) FROM ban_queue WHERE "
            "server_uuid = 'uuid-b'");
        if (row.rfind("executing", 0) != 0 && (seen.empty() || seen.back() != row)) seen.push_back(row);
        return row.rfind("failed", 0) == 0;
    };

    // A: sent once the row is 20 s old, and completed.
    ASSERT_TRUE(eventually(
        [&] {
            watch_b();
            return received(a, "BanPlayer " + kAppEosId).size() == 1;
        },
        150s));
    const auto queued_at = std::stoll(sql("SELECT queued_at FROM ban_queue WHERE server_uuid = 'uuid-a'"));
    EXPECT_GE(received(a, "BanPlayer " + kAppEosId)[0], (queued_at + 20) * 1000);
    ASSERT_TRUE(eventually([&] {
        watch_b();
        return sql("SELECT status FROM ban_queue WHERE server_uuid = 'uuid-a'") == "completed";
    }));
    EXPECT_TRUE(eventually([&] {
        watch_b();
        return app.out().find("Executed ban command for server A: BanPlayer " + kAppEosId + "\n") !=
               std::string::npos;
    }));
    EXPECT_TRUE(eventually([&] {
        watch_b();
        return events->count(R"({"event":"ban_command_executed","payload":{"command":"BanPlayer )" +
                             kAppEosId + R"(","eosid":")" + kAppEosId +
                             R"(","server_uuid":"uuid-a","success":true}})") == 1;
    }));
    // C's row waits untouched while its server is stopped; it goes out once C runs.
    EXPECT_EQ(sql("SELECT status, retry_count FROM ban_queue WHERE server_uuid = 'uuid-c'"), "pending|0");
    start(c);

    // B hangs up on it: retried on three more passes, then failed for good.
    ASSERT_TRUE(eventually(watch_b, 180s));
    EXPECT_EQ(seen, (std::vector<std::string>{"pending|0|0", "pending|1|1", "pending|2|1", "pending|3|1",
                                              "failed|4|1"}));
    EXPECT_EQ(received(b, "BanPlayer " + kAppEosId).size(), 4u);
    EXPECT_EQ(occurrences(app.err(), "Failed to execute ban command: "), 4u) << app.err();
    EXPECT_NE(app.err().find("Failed to execute ban command: " +
                             sql("SELECT error_message FROM ban_queue WHERE server_uuid = 'uuid-b'") + "\n"),
              std::string::npos);

    ASSERT_TRUE(eventually(
        [&] {
            return sql("SELECT status, retry_count FROM ban_queue WHERE server_uuid = 'uuid-c'") ==
                   "completed|0";
        },
        120s));
    EXPECT_EQ(received(c, "BanPlayer " + kAppEosId).size(), 1u);

    // Bob, listed by A alone, is kicked from A, and again no sooner than a minute later.
    ASSERT_TRUE(eventually([&] { return received(a, "kickplayer " + kAppEosId).size() >= 2; }, 120s));
    const auto kicks = received(a, "kickplayer " + kAppEosId);
    // The rule is whole seconds 60 apart; a little is allowed for each kick's own trip to the server.
    EXPECT_GE(kicks[1] - kicks[0], 55'000);
    EXPECT_TRUE(app.wait_for_out("Kicked banned player Bob from server A\n"));
    EXPECT_TRUE(eventually([&] {
        return events->count(
                   R"({"event":"banned_player_kicked","payload":{"ban_reason":"griefing","eosid":")" +
                   kAppEosId + R"(","player_name":"Bob","server_uuid":"uuid-a"}})") >= 2;
    }));
    EXPECT_TRUE(received(b, "kickplayer " + kAppEosId).empty());
    EXPECT_TRUE(received(c, "kickplayer " + kAppEosId).empty());
}

TEST_F(BanApp, InterruptedRowsGoOutAtStartAndWithoutAHoldingBanNobodyIsKicked) {
    const std::string F = "f0000000000000000000000000000000", G = "90000000000000000000000000000000";
    a.fake->write_control({{"players", {{{"name", "Bob"}, {"id", kAppEosId}}}}, {"startup_delay_ms", 50}});
    // F's unban was under way when an earlier run ended; G's is held back by a time far ahead.
    launch({"INSERT INTO ban_queue (eosid, server_uuid, command_type, queued_at, status) VALUES ('" + F +
                "', 'uuid-a', 'unban', strftime('%s', 'now') - 60, 'executing')",
            "INSERT INTO ban_queue (eosid, server_uuid, command_type, queued_at, status) VALUES ('" + G +
                "', 'uuid-a', 'unban', 4000000000, 'pending')"});
    start(a);
    ASSERT_TRUE(eventually([&] { return received(a, "UnbanPlayer " + F).size() == 1; }, 150s));
    // G is now due on the next pass, so when it arrives a whole pass has gone by with A Online.
    EXPECT_EQ(sql("UPDATE ban_queue SET queued_at = strftime('%s', 'now') - 20 WHERE eosid = '" + G +
                  "' RETURNING status"),
              "pending");
    ASSERT_TRUE(eventually([&] { return received(a, "UnbanPlayer " + G).size() == 1; }, 60s));
    // No active ban: nobody was asked for their players.
    EXPECT_EQ(ban_service_lists(a), 0);

    // A list ban whose one uuid merely contains A's: A's players are listed, nobody is kicked.
    EXPECT_EQ(invoke_ok("ban_player", ban(kAppEosId, nullptr, json::array({"xuuid-ax"}))),
              R"("Player banned successfully. Ban ID: 1")");
    ASSERT_TRUE(eventually([&] { return ban_service_lists(a) >= 2; }, 60s));
    EXPECT_TRUE(received(a, "kickplayer " + kAppEosId).empty());
    EXPECT_EQ(sql("SELECT COUNT(*) FROM ban_queue WHERE server_uuid = 'xuuid-ax' AND status = 'pending'"),
              "1");
}

TEST_F(BanApp, OpenEndedBansHoldTimedOnesEndAndUnbansGoOut) {
    a.fake->write_control({{"players", {{{"name", "Bob"}, {"id", kAppEosId}}}}, {"startup_delay_ms", 50}});
    launch();
    start(a);
    start(b);

    // Neither permanent nor timed: it holds until lifted, and Bob is kicked.
    EXPECT_EQ(invoke_ok("ban_player", ban(kAppEosId, nullptr, json::array({"uuid-a"}))),
              R"("Player banned successfully. Ban ID: 1")");
    EXPECT_EQ(invoke_ok("is_player_banned_command", {{"eosid", kAppEosId}, {"serverUuid", "uuid-a"}}),
              "true");
    ASSERT_TRUE(eventually([&] { return received(a, "kickplayer " + kAppEosId).size() == 1; }, 150s));
    // The same scope again renews that ban.
    EXPECT_EQ(invoke_ok("ban_player", ban(kAppEosId, nullptr, json::array({"uuid-a"}))),
              R"("Player banned successfully. Ban ID: 1")");
    EXPECT_EQ(sql("SELECT COUNT(*) FROM banned_players"), "1");

    // Five seconds on all servers: switched off by a pass once over.
    const auto timed = invoke_ok("ban_player", ban(kAppEosId, 5, json::array()));
    EXPECT_EQ(timed.rfind(R"("Player banned successfully. Ban ID: )", 0), 0u) << timed;
    ASSERT_TRUE(eventually(
        [&] { return events->count(R"({"event":"expired_bans_cleaned","payload":{"count":1}})") == 1; },
        60s));
    EXPECT_TRUE(app.wait_for_out("Cleaned up 1 expired bans\n"));
    EXPECT_EQ(sql("SELECT server_uuids, is_active FROM banned_players ORDER BY id"), R"(["uuid-a"]|1)"
                                                                                     "\nall|0");

    // Lifting the ban on all servers sends the unban to each running one and leaves the list ban.
    EXPECT_EQ(invoke_ok("unban_player", {{"request", {{"eosid", kAppEosId}, {"server_uuids", "all"}}}}),
              R"("Player unbanned successfully")");
    ASSERT_TRUE(eventually(
        [&] {
            return received(a, "UnbanPlayer " + kAppEosId).size() == 1 &&
                   received(b, "UnbanPlayer " + kAppEosId).size() == 1;
        },
        120s));
    EXPECT_EQ(sql("SELECT status FROM ban_queue WHERE server_uuid = 'uuid-c' AND command_type = 'unban'"),
              "pending");
    EXPECT_EQ(invoke_ok("is_player_banned_command", {{"eosid", kAppEosId}, {"serverUuid", "uuid-a"}}),
              "true");
    EXPECT_EQ(sql("SELECT is_active FROM banned_players WHERE id = 1"), "1");

    auto [status, body] =
        app.invoke("unban_player", json{{"request", {{"eosid", kAppEosId}, {"server_uuids", "x"}}}}.dump());
    EXPECT_EQ(status, 400);
    EXPECT_EQ(body.rfind(R"("Failed to parse server UUIDs: )", 0), 0u) << body;
}

}  // namespace
}  // namespace vam::testing
