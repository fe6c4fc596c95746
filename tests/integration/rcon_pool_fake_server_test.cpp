// The fake game server seen from outside, as the manager's tests rely on it: the copy at the game's
// path, the game's command line, the server log, the console commands and the fault knobs.
#include <gtest/gtest.h>

#include <thread>

#include "../fakes/ark_server/fake_ark_install.hpp"
#include "../support/eventually.hpp"
#include "services/rcon_pool.hpp"
#include "utils/rcon_text.hpp"

namespace vam {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::FakeArkServer;

// Matches a piece of text anywhere in a line, so whatever the server puts in front of a message
// does not matter. The lines are fetched anew on each call, which is what lets a poll with
// eventually see lines written since the last try.
bool log_has(const FakeArkServer& s, const std::string& text) {
    for (const auto& l : s.log_lines())
        if (l.find(text) != std::string::npos) return true;
    return false;
}

// Connects with the port and password the fake reports about itself. A failed connection is
// recorded without ending the test, because ASSERT cannot be used in a function that returns a
// value; the caller gets null and must assert on it before the first command.
std::unique_ptr<RconClient> console(const FakeArkServer& s) {
    RconConfig c;
    c.port = static_cast<std::uint16_t>(s.port());
    c.password = s.password();
    auto client = create_rcon_client(c, 5s);
    EXPECT_TRUE(client.ok()) << client.error();
    return client.ok() ? std::move(client).value() : nullptr;
}

TEST(RconFakeServer, StartsFromItsCopyWithTheGameCommandLineAndWritesTheServerLog) {
    FakeArkServer server;
    // Written before start, so that the version and the delay already hold while the server comes
    // up.
    server.write_control({{"version", "60.1"}, {"startup_delay_ms", 300}});
    EXPECT_FALSE(std::filesystem::is_symlink(server.exe_path()));
    server.start({"TheIsland_WP?listen?SessionName=Test", "-NoBattlEye", "-as0123456789abcdef"});

    auto start = server.transcript().at(0);
    EXPECT_EQ(start["channel"], "start");
    EXPECT_EQ(start["map"], "TheIsland_WP");
    // The first argument is cut at each "?": the first piece is the map and the rest are options.
    // One without "=", such as listen, is kept with an empty value.
    EXPECT_EQ(start["url_options"], (nlohmann::json{{"listen", ""}, {"SessionName", "Test"}}));
    EXPECT_EQ(start["dash_options"], (nlohmann::json{"-NoBattlEye", "-as0123456789abcdef"}));
    // The tracking id is the -as argument without its prefix. The argument itself still stands
    // among the dash options above.
    EXPECT_EQ(start["tracking_id"], "0123456789abcdef");
    EXPECT_EQ(start["rcon_port"], server.port());

    // Start-up takes at least the 300 ms set above, so the line has to be polled for. The lines
    // are copied only after it has appeared; otherwise back() could be an earlier one.
    ASSERT_TRUE(eventually([&] { return log_has(server, "advertising for join"); }));
    auto lines = server.log_lines();
    EXPECT_NE(lines.at(0).find("ARK Version: 60.1"), std::string::npos) << lines.at(0);
    EXPECT_NE(lines.back().find("Server has completed startup and is now advertising for join."),
              std::string::npos);
    server.stop();
    EXPECT_TRUE(log_has(server, "Log file closed"));
}

TEST(RconFakeServer, StartUpAndRconFaults) {
    FakeArkServer stuck;
    stuck.write_control({{"never_finish_startup", true}, {"startup_delay_ms", 50}});
    stuck.start();
    // A missing line proves something only after enough time: 400 ms is eight times the start-up
    // delay, so a server able to finish would have logged it by now.
    std::this_thread::sleep_for(400ms);
    EXPECT_TRUE(log_has(stuck, "ARK Version: "));
    EXPECT_FALSE(log_has(stuck, "advertising for join"));

    FakeArkServer refusing;
    refusing.write_control({{"rcon_refuse", true}});
    refusing.start({}, false);
    // Once the map is logged, the process is known to have run this far. The closed port checked
    // next is then not just a server that never started.
    ASSERT_TRUE(eventually([&] { return log_has(refusing, "Map: "); }));
    EXPECT_FALSE(refusing.wait_until_listening(300ms));

    FakeArkServer disabled;
    // The settings file says RCONEnabled=True; the "?" option overrides it, as in the game.
    disabled.start({"TheIsland_WP?RCONEnabled=False", "-as1"}, false);
    ASSERT_TRUE(eventually([&] { return log_has(disabled, "Map: "); }));
    EXPECT_FALSE(disabled.wait_until_listening(300ms));
}

TEST(RconFakeServer, ConsoleCommandsAnswerAsTheGame) {
    FakeArkServer server;
    server.write_control({{"chat", {"Alice: hi"}}, {"game_log", {"2024.01.15_12.34.56: Bob tamed a Rex"}}});
    server.start();
    auto c = console(server);
    ASSERT_TRUE(c);
    EXPECT_EQ(*c->execute("ListPlayers"), "No Players Connected");
    EXPECT_EQ(*c->execute("GetGameLog"), "2024.01.15_12.34.56: Bob tamed a Rex\n");  // stamp kept
    // Reading the game log empties it, so the same command now gets the reply used for commands
    // with nothing to say.
    EXPECT_EQ(*c->execute("GetGameLog"), "Server received. But no response!!");      // nothing new
    // The reply carries no text of its own; that the message was taken shows in the GetChat
    // answer, where it follows the line that was set up in advance.
    EXPECT_EQ(*c->execute("ServerChat hello"), "Server received. But no response!!");
    auto chat = *c->execute("GetChat");
    auto lines = rcon_text::split_lines(chat);
    ASSERT_EQ(lines.size(), 2u) << chat;
    // A stamp such as 2024.01.15_12.34.56 is 19 characters long. Cutting it off leaves the part
    // that does not depend on when the test runs.
    EXPECT_EQ(lines[0].substr(19), ": Alice: hi");  // stamped with the game clock
    EXPECT_EQ(lines[1].substr(19), ": SERVER: hello");
    EXPECT_EQ(*c->execute("Broadcast all"), "Server received. But no response!!");
    EXPECT_EQ(*c->execute("SaveWorld"), "World Saved");
    EXPECT_TRUE(log_has(server, "World Saved"));

    // A player list, in both formats.
    server.write_control({{"players", {{{"name", "Alice"}, {"id", "0002a"}}}}});
    EXPECT_EQ(*c->execute("ListPlayers"), "0. Alice, 0002a\n");
    // The players are given again with the new format because a write replaces the earlier
    // settings. The running server picks up the change without a restart, on the same connection.
    server.write_control({{"players", {{{"name", "Alice"}, {"id", "0002a"}}}}, {"player_format", "steamid"}});
    EXPECT_EQ(*c->execute("ListPlayers"), "Alice, SteamID: 0002a\n");

    EXPECT_EQ(*c->execute("DoExit"), "Exiting...");
    // Waits for the process itself, since the reply to DoExit comes before it has ended.
    EXPECT_EQ(server.wait_for_exit(5s), 0);
    // Commands are recorded in the order sent, repeats included, and also those answered with no
    // result.
    EXPECT_EQ(server.commands(), (std::vector<std::string>{
                                     "ListPlayers", "GetGameLog", "GetGameLog", "ServerChat hello", "GetChat",
                                     "Broadcast all", "SaveWorld", "ListPlayers", "ListPlayers", "DoExit"}));
    EXPECT_EQ(server.transcript().back()["channel"], "exit");
}

TEST(RconFakeServer, ShutdownKnobsLeaveTheClosingLineOutAndLinger) {
    FakeArkServer server;
    server.write_control({{"skip_log_closed", true}, {"linger_after_close_ms", 1500}});
    server.start();
    auto c = console(server);
    ASSERT_TRUE(c);
    EXPECT_EQ(*c->execute("DoExit"), "Exiting...");
    // The exit record marks the end of the log. Without this wait, the closing line could be
    // absent merely because it was not written yet.
    ASSERT_TRUE(eventually([&] { return server.count("exit") == 1; }));
    // No exit code means the process is still running: 300 ms is well inside the 1500 ms it
    // lingers.
    EXPECT_EQ(server.wait_for_exit(300ms), std::nullopt);  // still there after its log ended
    EXPECT_FALSE(log_has(server, "Log file closed"));
    // Shows that the shutdown was logged, so only the closing line was left out.
    EXPECT_TRUE(log_has(server, "Server received DoExit"));
}

TEST(RconFakeServer, LoaderModeStartsTheServerAsItsChild) {
    FakeArkServer server;
    const auto loader = server.win64_dir() / "AsaApiLoader.exe";
    // The loader is the same program under another name, placed beside the server; nothing else in
    // the command asks for loader mode.
    std::filesystem::copy_file(server.exe_path(), loader);
    platform::ChildCommand cmd{loader.string(), {"TheIsland_WP?listen", "-as0123456789abcdef"}};
    auto child = platform::ChildProcess::start(cmd);
    ASSERT_TRUE(child.ok()) << child.error();
    ASSERT_TRUE(server.wait_until_listening(10s));
    // The server can be listening before its loader has written its own line.
    nlohmann::json started, loader_start;
    // Each try goes through the whole transcript again, so the two records may come in either
    // order. Both stay null until found.
    ASSERT_TRUE(eventually([&] {
        for (const auto& l : server.transcript()) {
            if (l["channel"] == "start") started = l;
            if (l["channel"] == "loader-start") loader_start = l;
        }
        return !started.is_null() && !loader_start.is_null();
    }));
    // The process started here is the loader; the server is a second one, tied to it by the
    // server_pid in the loader's record.
    EXPECT_EQ(loader_start["pid"], child->pid());
    EXPECT_EQ(started["pid"], loader_start["server_pid"]);
    EXPECT_EQ(started["tracking_id"], "0123456789abcdef");

    // Only the loader is signalled. The closing log line and exit code 0 below show that the
    // server shut down in order instead of being cut off.
    ASSERT_TRUE(child->terminate().ok());  // passed on to the server
    auto out = child->wait(10s);
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(out->exit_code, 0);
    EXPECT_TRUE(log_has(server, "Log file closed"));
    // The loader's record comes last, so it outlived its server.
    EXPECT_EQ(server.transcript().back()["channel"], "loader-exit");
}

}  // namespace
}  // namespace vam
