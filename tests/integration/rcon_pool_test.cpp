/*
 * Runs the RCON pool against a fake server in a process of its own, so connecting, authentication,
 * framing and time limits go over a real socket. Each test writes the server's behaviour as
 * control settings, sends commands through a pool and compares both the result and what the server
 * recorded. Settings can be rewritten while the server runs and apply to the next exchange. The
 * recorded command count tells a cached answer from a fresh one, and a clock passed to the pool
 * lets cache age be tested without sleeping.
 */
#include <gtest/gtest.h>

#include "../fakes/ark_server/fake_ark_install.hpp"
#include "services/rcon_pool.hpp"

namespace vam {
namespace {

using namespace std::chrono_literals;
using testing::FakeArkServer;

// The server must already be set up with its port, as the values are copied here and not followed
// later.
RconConfig config_of(const FakeArkServer& s) {
    RconConfig c;
    c.port = static_cast<std::uint16_t>(s.port());
    c.password = s.password();
    return c;
}

// Names are unique, but ids are not: the letter repeats after 26 players, so players 0 and 26
// share one. Each id is 32 characters, "0002" and 28 equal letters.
nlohmann::json players(int n) {
    auto list = nlohmann::json::array();
    for (int i = 0; i < n; ++i)
        list.push_back(
            {{"name", "Player Number " + std::to_string(i)}, {"id", "0002" + std::string(28, 'a' + i % 26)}});
    return list;
}

TEST(RconPoolFake, ExecuteAuthenticatesSendsAndCloses) {
    FakeArkServer server;
    server.start();
    RconPool pool;
    auto cfg = config_of(server);
    auto reply = pool.execute(cfg.key(), cfg, "SaveWorld");
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ(*reply, "World Saved");
    EXPECT_EQ(server.commands(), std::vector<std::string>{"SaveWorld"});
    // The start-up probe's connection and the exchange's own; the fake records the probe when it
    // gets round to accepting it, which is before it answers the later exchange.
    EXPECT_EQ(server.count("rcon-connect"), 2u);
    // Only the exchange logs in; the probe connects and sends no password.
    EXPECT_EQ(server.count("rcon-auth"), 1u);
}

TEST(RconPoolFake, FailuresCarryTheStepThatFailed) {
    FakeArkServer server;
    server.start();
    RconPool pool(2s, [] { return std::chrono::steady_clock::now(); });
    auto cfg = config_of(server);

    auto wrong = cfg;
    wrong.password = "nope";
    // The key is that of the good configuration; only the password differs, so the failure comes
    // from the login and not from the connection.
    auto refused = pool.execute(cfg.key(), wrong, "SaveWorld");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "RCON authentication was not successful");

    // Bound here and listened on by nobody: refused, whatever else runs on the machine.
    const testing::ReservedPort unused;
    auto closed = cfg;
    closed.port = static_cast<std::uint16_t>(unused.port());
    auto noconn = pool.execute(closed.key(), closed, "SaveWorld");
    ASSERT_FALSE(noconn.ok());
    // Compares the beginning only, because the port that follows differs from run to run.
    EXPECT_EQ(noconn.error().rfind("Failed to create RCON client: cannot connect to 127.0.0.1:", 0), 0u)
        << noconn.error();

    // From here the login works and the fault comes after it, so the error names the command as
    // the failed step.
    server.write_control({{"rcon_close_after_auth", true}});
    auto dropped = pool.execute(cfg.key(), cfg, "SaveWorld");
    ASSERT_FALSE(dropped.ok());
    EXPECT_EQ(dropped.error(), "RCON command failed: the server closed the connection");

    server.write_control({{"rcon_garbage_hex", "ffffffff0102"}});
    auto garbage = pool.execute(cfg.key(), cfg, "SaveWorld");
    ASSERT_FALSE(garbage.ok());
    // The packet is turned down on its size field alone, before any body is looked at.
    EXPECT_EQ(garbage.error(), "RCON command failed: invalid packet from the server: size -1");

    // A well-formed reply packet (id 2 answers the command after the password's id 1) whose body is not
    // UTF-8.
    server.write_control({{"rcon_garbage_hex", "0c0000000200000000000000c3280000"}});
    auto bad = pool.execute(cfg.key(), cfg, "Bad");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error(), "RCON command failed: the reply is not valid UTF-8");
}

TEST(RconPoolFake, SilentServerFailsWithinTheTimeLimit) {
    FakeArkServer server;
    server.write_control({{"rcon_never_answer", true}});
    server.start();
    RconPool pool(1500ms, [] { return std::chrono::steady_clock::now(); });
    auto cfg = config_of(server);
    auto start = std::chrono::steady_clock::now();
    auto r = pool.execute(cfg.key(), cfg, "SaveWorld");
    auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "RCON authentication failed: no answer from the server within 1500 ms");
    // The lower bound shows that the pool really waited, with 100 ms of slack; the upper one
    // leaves room for a slow machine but still catches a wait without end.
    EXPECT_GE(took, 1400ms);
    EXPECT_LT(took, 4s);

    // This write drops rcon_never_answer, so the login now succeeds. The 3000 ms delay is twice
    // the limit, which moves the timeout to the command.
    server.write_control({{"rcon_reply_delay_ms", 3000}});
    auto slow = pool.execute(cfg.key(), cfg, "SaveWorld");
    ASSERT_FALSE(slow.ok());
    EXPECT_EQ(slow.error(), "RCON command failed: no answer from the server within 1500 ms");
}

TEST(RconPoolFake, LongRepliesAreAssembledFromSeveralPackets) {
    FakeArkServer server;
    server.write_control({{"players", players(300)}, {"rcon_auth_preamble", true}});
    server.start();
    RconPool pool;
    auto cfg = config_of(server);
    auto list = pool.get_players_cached(cfg.key(), cfg);
    ASSERT_TRUE(list.ok()) << list.error();
    // More than three full bodies means at least four packets. With lines of 53 to 57 characters,
    // 300 players make about 16,880 characters.
    EXPECT_GT(list->raw_response.size(), 3 * kRconMaxBody);
    EXPECT_EQ(list->player_count, 300u);
    // The last entry is checked because a lost or misplaced packet would show in the count or
    // here.
    EXPECT_EQ(*list->players[299].account_name, "Player Number 299");
    EXPECT_EQ(list->players[299].index, 299u);
}

TEST(RconPoolFake, PlayerListIsCachedFiveSecondsPerEndpoint) {
    FakeArkServer server;
    server.write_control({{"players", players(1)}});
    server.start();
    auto now = std::chrono::steady_clock::now();
    // The clock reads the local variable by reference, so adding to it ages the cache at once.
    RconPool pool(10s, [&] { return now; });
    auto cfg = config_of(server);

    EXPECT_EQ(*pool.list_players(cfg.key(), cfg), 1u);
    server.write_control({{"players", players(2)}});
    now += 4900ms;
    EXPECT_EQ(*pool.list_players(cfg.key(), cfg), 1u);  // the player who joined is not seen yet
    EXPECT_EQ(server.commands().size(), 1u);
    // The age is now exactly 5 seconds, and the entry already counts as expired.
    now += 100ms;
    EXPECT_EQ(*pool.list_players(cfg.key(), cfg), 2u);
    pool.invalidate_players(cfg.key());
    EXPECT_EQ(pool.get_players_cached(cfg.key(), cfg)->player_count, 2u);
    // One command for the first read, one after expiry and one after the invalidation; the read at
    // 4.9 seconds sent none.
    EXPECT_EQ(server.commands().size(), 3u);

    // A failed exchange is not cached: the next call asks again.
    pool.invalidate_players(cfg.key());
    auto wrong = cfg;
    wrong.password = "x";
    // The login fails before ListPlayers is sent, so this call adds no command and the total below
    // rises only from 3 to 4.
    EXPECT_FALSE(pool.get_players_cached(cfg.key(), wrong).ok());
    EXPECT_TRUE(pool.get_players_cached(cfg.key(), cfg).ok());
    EXPECT_EQ(server.commands().size(), 4u);
}

TEST(RconPoolFake, UncachedPlayerCountReadsTheInstallation) {
    FakeArkServer server;
    server.write_control({{"players", players(3)}, {"player_format", "steamid"}});
    server.start();
    // Takes just the installation path, so the port and password have to come from the files
    // there.
    auto count = get_player_count_via_rcon(server.install_path());
    ASSERT_TRUE(count.ok()) << count.error();
    EXPECT_EQ(*count, 3u);
    server.write_control({{"responses", {{"ListPlayers", "Some banner"}}}});
    auto banner = get_player_count_via_rcon(server.install_path());
    ASSERT_FALSE(banner.ok());
    // An unknown reply is an error that quotes the text, and is not taken for an empty server.
    EXPECT_EQ(banner.error(), "Unrecognised ListPlayers reply: 'Some banner'");
}

}  // namespace
}  // namespace vam
