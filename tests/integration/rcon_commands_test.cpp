#include "commands/rcon_commands.hpp"
#include "rcon_fixture.hpp"

namespace vam {
namespace {

using namespace std::chrono_literals;
using testing::FakeArkServer;

constexpr const char* kRconCommandsUuid = "11111111-2222-3333-4444-555555555555";
constexpr const char* kTracking = "0123456789abcdef0123456789abcdef";

class RconConsole : public testing::RconFixture {
  protected:
    void SetUp() override {
        RconFixture::SetUp();
        add_profile(kRconCommandsUuid, "Island", server.install_path(), kTracking);
        capture("rcon-game-log");
    }
    Json run(const std::string& command, Json args = Json::object()) {
        return *json_parse_value(run_body(command, std::move(args)));
    }
    std::string run_body(const std::string& command, Json args = Json::object()) {
        args["profileUuid"] = kRconCommandsUuid;
        return body_ok(command, std::move(args));
    }
    FakeArkServer server;
};

TEST_F(RconConsole, ExecuteCommandReachesServerAndRecordsTwoRowsAndEvents) {
    server.start();
    auto before =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    EXPECT_EQ(run_body("rcon_execute_command", {{"command", "SaveWorld"}}),
              R"({"success":true,"message":"Command executed successfully","response_body":"World Saved"})");
    EXPECT_EQ(server.commands(), std::vector<std::string>{"SaveWorld"});

    auto r = rows();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].log_content, "COMMAND: SaveWorld");
    EXPECT_EQ(r[0].log_type, "command");
    EXPECT_EQ(r[0].source, "Manual");
    EXPECT_GE(r[0].timestamp, before);
    EXPECT_EQ(r[1].log_content, "RESPONSE: World Saved");
    EXPECT_EQ(r[1].log_type, "command_response");
    EXPECT_EQ(r[1].timestamp, r[0].timestamp + 1);  // the reply is stamped one second after its command

    auto ev = events("rcon-game-log");
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0], json_sorted(Json{{"profile_uuid", kRconCommandsUuid},
                                      {"profile_name", "Island"},
                                      {"log_content", "COMMAND: SaveWorld"},
                                      {"log_type", "command"},
                                      {"timestamp", r[0].timestamp}}));
    EXPECT_EQ(ev[1]["log_content"], "RESPONSE: World Saved");
    EXPECT_EQ(ev[1]["timestamp"], r[1].timestamp);
}

TEST_F(RconConsole, WrongPasswordIsAnAnswerAndOneConnectionErrorRow) {
    server.start();
    server.set_password("changed");  // the manager now reads a password the server does not know
    auto reply = run("rcon_execute_command", {{"command", "SaveWorld"}});
    EXPECT_EQ(reply["success"], false);
    EXPECT_EQ(reply["message"], "RCON authentication was not successful");
    EXPECT_EQ(reply["response_body"], "");
    auto r = rows();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].log_content, "CONNECTION ERROR: RCON authentication was not successful");
    EXPECT_EQ(r[0].log_type, "command_error");
    EXPECT_TRUE(server.commands().empty());
}

TEST_F(RconConsole, SilentServerFailsWithinTheTimeLimit) {
    server.write_control({{"rcon_never_answer", true}});
    server.start();
    auto start = std::chrono::steady_clock::now();
    auto reply = run("rcon_save_world");
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(reply["success"], false);
    EXPECT_EQ(reply["message"], "RCON authentication failed: no answer from the server within 10 s");
    // Ended by the limit, not by a hang; a loaded machine may take a while longer to get there.
    EXPECT_GE(took, 9s);
    EXPECT_LT(took, 40s);
    EXPECT_EQ(rows().size(), 1u);
}

TEST_F(RconConsole, FailedExchangeRecordsCommandAndError) {
    server.write_control({{"rcon_close_after_auth", true}});
    server.start();
    auto reply = run("rcon_get_game_log");
    EXPECT_EQ(reply["success"], false);
    EXPECT_EQ(reply["message"], "Failed to execute command 'GetGameLog': the server closed the connection");
    auto r = rows();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].log_content, "COMMAND: GetGameLog");
    EXPECT_EQ(r[1].log_content, "ERROR: the server closed the connection");
    EXPECT_EQ(r[1].log_type, "command_error");
    EXPECT_EQ(r[1].timestamp, r[0].timestamp + 1);
    EXPECT_EQ(events("rcon-game-log").size(), 2u);
}

TEST_F(RconConsole, BlankReplyIsKeptButRecordedAsNoResponse) {
    server.write_control({{"responses", {{"  ListBlanks ", " \r\n "}}}});
    server.start();
    auto reply = run("rcon_execute_command", {{"command", "  ListBlanks "}});
    EXPECT_EQ(reply["response_body"], " \r\n ");
    EXPECT_EQ(server.commands(), std::vector<std::string>{"  ListBlanks "});  // sent untrimmed
    auto r = rows();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].log_content, "COMMAND:   ListBlanks ");
    EXPECT_EQ(r[1].log_content, "RESPONSE: Server received. But no response!!");
}

TEST_F(RconConsole, ServerChatUsesBroadcastOnlyWhenThePluginSettingSaysSo) {
    server.start();
    run("rcon_server_chat", {{"message", "hello all"}});
    exec(std::string("INSERT INTO arkapi_settings (profile_uuid, use_broadcast_command) VALUES ('") +
         kRconCommandsUuid + "', 1)");
    run("rcon_server_chat", {{"message", ""}});
    EXPECT_EQ(server.commands(), (std::vector<std::string>{"ServerChat hello all", "Broadcast "}));
}

TEST_F(RconConsole, ListPlayersCountsBothReplyFormats) {
    server.write_control(
        {{"players", {{{"name", "Alice"}, {"id", "0002a"}}, {{"name", "Bob"}, {"id", "0002b"}}}}});
    server.start();
    EXPECT_EQ(run_body("rcon_list_players"),
              R"({"success":true,"player_count":2,"players":["Alice","Bob"]})");
    server.write_control(
        {{"responses", {{"ListPlayers", "3. Alice, SteamID: 123\nCarol, SteamID: 9\nnoise\n"}}}});
    EXPECT_EQ(run_body("rcon_list_players"),
              R"({"success":true,"player_count":2,"players":["3. Alice","Carol"]})");
    server.write_control(Json::object());
    EXPECT_EQ(run_body("rcon_list_players"), R"({"success":true,"player_count":0,"players":[]})");
    EXPECT_EQ(rows("log_type = 'command'").size(), 3u);  // every console call is recorded

    server.stop();
    EXPECT_EQ(run_body("rcon_list_players"), R"({"success":false,"player_count":0,"players":[]})");
}

TEST_F(RconConsole, EndpointFailuresAreCommandErrorsWithNothingRecorded) {
    auto unknown = call("rcon_execute_command", {{"profileUuid", "nope"}, {"command", "SaveWorld"}});
    EXPECT_FALSE(unknown.ok);
    EXPECT_EQ(unknown.body, "\"Profile with UUID nope not found\"");

    testing::write_file(server.config_dir() / "WindowsServer" / "GameUserSettings.ini",
                        "[ServerSettings]\nRCONPort=1\n");
    auto nopw = call("rcon_save_world", {{"profileUuid", kRconCommandsUuid}});
    EXPECT_FALSE(nopw.ok);
    EXPECT_EQ(nopw.body,
              "\"ServerAdminPassword not found in GameUserSettings.ini. Please set an admin password.\"");
    EXPECT_TRUE(rows().empty());
    EXPECT_TRUE(events("rcon-game-log").empty());

    auto missing = call("rcon_execute_command", {{"profileUuid", kRconCommandsUuid}});
    EXPECT_FALSE(missing.ok);
}

TEST_F(RconConsole, RecordingOffWritesNothingAndPoisonedLockIsReported) {
    server.start();
    auto quiet = commands::execute_rcon_command_logged(app, *db, kRconCommandsUuid, "SaveWorld", false);
    ASSERT_TRUE(quiet.ok()) << quiet.error();
    EXPECT_TRUE(quiet->success);
    EXPECT_TRUE(rows().empty());
    EXPECT_TRUE(events("rcon-game-log").empty());

    db->poison_for_test();
    auto locked = commands::execute_rcon_command_logged(app, *db, kRconCommandsUuid, "SaveWorld", true);
    ASSERT_FALSE(locked.ok());
    EXPECT_EQ(locked.error(), std::string("Database lock error: ") + kPoisonedLock);
}

TEST_F(RconConsole, MultihomeAddressFromLaunchOptions) {
    server.write_launch_arguments({{"MULTIHOME", " 127.0.0.2 "}});
    auto config = commands::resolve_rcon_config(kRconCommandsUuid, *db);
    ASSERT_TRUE(config.ok()) << config.error();
    EXPECT_EQ(config->host, "127.0.0.2");
    EXPECT_EQ(config->port, server.port());
    EXPECT_EQ(config->password, server.password());
    auto plain = commands::get_rcon_config_for_profile(kRconCommandsUuid, *db);
    ASSERT_TRUE(plain.ok());
    EXPECT_EQ(*plain, *config);
}

TEST_F(RconConsole, ConnectionTestFallsBackToLoopback) {
    server.write_control({{"rcon_bind", "127.0.0.1"}});
    server.write_launch_arguments({{"MULTIHOME", "127.0.0.2"}});
    server.start();
    auto port = std::to_string(server.port());
    auto ok = run("test_rcon_connection");
    EXPECT_EQ(ok["success"], true);
    EXPECT_EQ(ok["message"], "RCON connection successful to localhost:" + port +
                                 " (fallback after 127.0.0.2:" + port + " failed)");
    EXPECT_EQ(ok["response_body"], "");
    EXPECT_TRUE(server.commands().empty());

    server.stop();
    auto both = run("test_rcon_connection");
    EXPECT_EQ(both["success"], false);
    auto msg = both["message"].get<std::string>();
    EXPECT_EQ(
        msg.rfind("RCON connection failed to both 127.0.0.2:" + port + " (Failed to create RCON client: ", 0),
        0u)
        << msg;
    EXPECT_NE(msg.find(") and localhost:" + port + " (Failed to create RCON client: "), std::string::npos)
        << msg;

    server.write_launch_arguments(Json::object());
    auto single = run("test_rcon_connection");
    EXPECT_EQ(
        single["message"].get<std::string>().rfind("RCON connection failed to 127.0.0.1:" + port + " - ", 0),
        0u);
    EXPECT_TRUE(rows().empty());
}

TEST_F(RconConsole, EndpointReportAndMultihomeCheck) {
    server.write_launch_arguments({{"MULTIHOME", false}});
    EXPECT_EQ(run_body("get_rcon_config_info"),
              "{\"host\":\"127.0.0.1\",\"port\":" + std::to_string(server.port()) +
                  ",\"password_length\":7,\"password_set\":true,\"multihome_debug\":{\"found\":"
                  "true,\"enabled\":false,\"value\":null},\"install_path\":" +
                  json_write(Json(server.install_path())) + "}");
    auto check = run("test_multihome_detection");
    EXPECT_EQ(check["detected_host"], nullptr);
    EXPECT_EQ(check["would_use_host"], "127.0.0.1");

    // Launch options that cannot be read still give a report, with only the reason.
    server.write_cmdline_args("not an object");
    auto unreadable = run("get_rcon_config_info");
    EXPECT_EQ(unreadable["host"], "127.0.0.1");
    ASSERT_EQ(unreadable["multihome_debug"].size(), 1u);
    EXPECT_EQ(unreadable["multihome_debug"]["error"].get<std::string>().rfind(
                  "Failed to read cmdline config: CommandLineArgs.json is malformed", 0),
              0u)
        << unreadable["multihome_debug"];

    server.write_launch_arguments({{"MULTIHOME", "10.0.0.5"}});
    EXPECT_EQ(run_body("test_multihome_detection"),
              "{\"profile_name\":\"Island\",\"install_path\":" + json_write(Json(server.install_path())) +
                  ",\"detected_host\":\"10.0.0.5\",\"would_use_host\":\"10.0.0.5\"}");
    auto gone = call("test_multihome_detection", {{"profileUuid", "gone"}});
    EXPECT_FALSE(gone.ok);
    EXPECT_EQ(gone.body, "\"Profile with UUID gone not found\"");
}

}  // namespace
}  // namespace vam
