// The configuration-file commands called by name through the router, with the JSON a page sends,
// on a temporary installation tree and a real database file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <future>
#include <thread>

#include "../support/command_harness.hpp"
#include "../support/config_test_support.hpp"
#include "../support/database_fixture.hpp"
#include "../support/eventually.hpp"
#include "commands/cmdline_commands.hpp"
#include "commands/run_cmd_commands.hpp"
#include "database/db_conn.hpp"
#include "ipc/router.hpp"
#include "main/command_table.hpp"
#include "utils/install_paths.hpp"

namespace vam::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Runs the configuration commands by name and compares both the reply text and the files they
// leave on disk. Each test gets its own temporary tree, database and state; call adds the tree's
// path to the payload and sends it through a new router harness, so what lasts between calls is
// the state, the database and the files. A first read creates missing files with defaults, while
// the edits of staged INI files need them to exist, so most tests begin with a read or write a
// file themselves. The run.cmd script is built from the stored command line plus profile data, so
// those steps must come in that order.
struct Installation : ::testing::Test {
    Db db;
    std::shared_ptr<AppState> state = std::make_shared<AppState>();
    // Takes the connection out of db, so db has to be declared first and the tests go through conn
    // from then on.
    std::shared_ptr<DbConn> conn = std::make_shared<DbConn>(std::move(db.conn));
    TempDir dir;
    // Built from dir, as are the two paths below it, so dir must stay above them.
    std::string install = dir.str();
    fs::path staging = dir / "ShooterGame/Saved/Config/WindowsServer/staging_configs";
    fs::path cmdline = dir / "ShooterGame/Saved/Config/CommandLineArgs.json";

    // An installation: the game's folder is there, nothing below it yet.
    Installation() {
        state->manage<DbConn>(conn);
        fs::create_directories(dir / "ShooterGame");
    }

    // The reply body as the page receives it; errors are prefixed with "ERR ".
    std::string call(const std::string& name, Json payload = Json::object()) {
        // A payload that names its own installPath keeps it, which lets a test aim at another
        // tree. A plural installPaths does not count, so the batch test goes around this helper.
        if (payload.is_object() && !payload.contains("installPath")) payload["installPath"] = install;
        return testing::CommandHarness({state, nullptr}).call(name, std::move(payload));
    }
    // Replies are JSON, so an expected string needs the same escapes: a double quote in a script
    // comes back as a backslash and a quote.
    static std::string quoted(const std::string& text) { return json_write(Json(text)); }
};

TEST_F(Installation, IniFilesReadAndEditedThroughTheRouter) {
    // No INI file exists yet; this read creates both with their defaults.
    const auto both = Json::parse(call("read_ini_files_raw"));
    ASSERT_TRUE(both["game_user_settings"].is_object()) << both.dump();
    EXPECT_EQ(both["game_user_settings"]["sections"].size(), 3u);
    EXPECT_EQ(both["game_ini"]["content"], "[/Script/ShooterGame.ShooterGameMode]\n\n[ServerSettings]\n");
    // The password is taken from the created file because the test does not know it in advance. A
    // key maps to a list of values, since an INI key may be repeated, hence the final [0].
    const std::string password =
        both["game_user_settings"]["sections"][1]["settings"]["ServerAdminPassword"][0].get<std::string>();

    // Each update lists file, section, key and value in that order, and one batch may cover both
    // files.
    const Json updates =
        Json::parse(R"([["Game", "/Script/ShooterGame.ShooterGameMode", "bUseSingleplayerSettings", "True"],
                                         ["GameUserSettings", "ServerSettings", "MaxPlayers", "50"],
                                         ["GameUserSettings", "SessionSettings", "SessionName", "Main"]])");
    EXPECT_EQ(call("update_multiple_ini_settings", {{"updates", updates}}), "null");
    // The whole file is compared, so the edits must land in their own sections and leave the
    // password, the other keys and the blank lines between sections as they were.
    EXPECT_EQ(slurp(staging / "GameUserSettings.ini"),
              "[SessionSettings]\nSessionName=Main\n\n[ServerSettings]\nServerAdminPassword=" + password +
                  "\nRCONEnabled=True\nMaxPlayers=50\n\n[MessageOfTheDay]\nDuration=20\nMessage=Welcome to "
                  "our ARK server!\n");
    EXPECT_EQ(slurp(staging / "Game.ini"),
              "[/Script/ShooterGame.ShooterGameMode]\nbUseSingleplayerSettings=True\n\n[ServerSettings]\n")
        << "an edit keeps the file's final line end";

    // A bad element fails the whole batch before anything is written.
    const auto gus_before = slurp(staging / "GameUserSettings.ini");
    const auto game_before = slurp(staging / "Game.ini");
    // The first element is valid and the second is not, because file types are matched with their
    // exact letter case. Had the batch written as it went, MaxPlayers would now be 1.
    EXPECT_EQ(
        call("update_multiple_ini_settings",
             {{"updates",
               Json::parse(
                   R"([["GameUserSettings","ServerSettings","MaxPlayers","1"],["game","S","K","V"]])")}}),
        R"(ERR "Invalid file type: game")");
    // Written as it stands, this value would turn into two lines, and the second would set
    // ServerAdminPassword. The valid Game element before it must not be written either.
    EXPECT_EQ(call("update_multiple_ini_settings", {{"updates", Json::parse(R"([["Game","S","K","V"],
                                               ["GameUserSettings","ServerSettings","MaxPlayers","1\nServerAdminPassword=x"]])")}}),
              R"(ERR "Invalid INI setting: the value contains a line break")");
    // The single edit applies the same rule, here to a CR LF pair.
    EXPECT_EQ(call("update_ini_setting", {{"fileType", "GameUserSettings"},
                                          {"section", "ServerSettings"},
                                          {"key", "MaxPlayers"},
                                          {"value", "2\r\nRCONEnabled=False"}}),
              R"(ERR "Invalid INI setting: the value contains a line break")");
    // Here the values come as a list per key, and the break sits inside one of them.
    EXPECT_EQ(call("update_ini_with_duplicate_keys",
                   {{"fileType", "Game"},
                    {"section", "S"},
                    {"updates", Json::parse(R"([{"key":"K","values":["a\nb"]}])")}}),
              R"(ERR "Invalid INI setting: the value contains a line break")");
    // Compared once after the four refusals, so a write by any of them would show.
    EXPECT_EQ(slurp(staging / "GameUserSettings.ini"), gus_before);
    EXPECT_EQ(slurp(staging / "Game.ini"), game_before);

    const auto read = Json::parse(call("read_single_ini_raw", {{"fileType", "GameUserSettings"}}));
    EXPECT_EQ(read["sections"][1]["settings"]["MaxPlayers"], Json::parse(R"(["50"])"));
    EXPECT_EQ(call("read_single_ini_raw", {{"fileType", "game"}}), R"(ERR "Invalid file type: game")");
    EXPECT_EQ(call("delete_ini_section", {{"fileType", "GameUserSettings"}, {"section", "MessageOfTheDay"}}),
              "null");
    // The section goes together with the blank line before it, so the file ends right after the
    // last key of ServerSettings.
    EXPECT_THAT(slurp(staging / "GameUserSettings.ini"), ::testing::EndsWith("MaxPlayers=50\n"));
}

// A staged file deleted after the page read it is reported missing by every editing command,
// never recreated with defaults plus the few keys of the save; the next read creates it again.
TEST_F(Installation, EditsOfAStagedFileDeletedAfterTheReadReportItMissing) {
    // Creates the staged files. Searching backwards from position 0 matches only at the start, so
    // this asserts that the reply opens with a brace and is not an error.
    ASSERT_NE(call("read_ini_files_raw").rfind("{", 0), std::string::npos);
    const auto game_before = slurp(staging / "Game.ini");
    fs::remove(staging / "GameUserSettings.ini");
    // The batch names Game first and the missing file second, so a command that wrote before
    // checking both files would leave a trace in Game.ini. The first entry is used again below,
    // once the file is back.
    const std::pair<const char*, Json> edits[] = {
        {"update_ini_setting",
         {{"fileType", "GameUserSettings"},
          {"section", "ServerSettings"},
          {"key", "MaxPlayers"},
          {"value", "5"}}},
        {"update_multiple_ini_settings",
         {{"updates",
           Json::parse(R"([["Game","S","K","V"],["GameUserSettings","ServerSettings","MaxPlayers","5"]])")}}},
        {"update_ini_with_duplicate_keys",
         {{"fileType", "GameUserSettings"},
          {"section", "S"},
          {"updates", Json::parse(R"([{"key":"K","values":["a","b"]}])")}}},
        {"delete_ini_section", {{"fileType", "GameUserSettings"}, {"section", "MessageOfTheDay"}}},
    };
    for (const auto& [name, payload] : edits) {
        const auto reply = call(name, payload);
        EXPECT_THAT(reply, HasSubstr("ERR \"GameUserSettings.ini file not found: ")) << name;
        EXPECT_THAT(reply, HasSubstr("staging_configs")) << name;
        // Checked after each command, so the failure names the one that recreated the file.
        EXPECT_FALSE(fs::exists(staging / "GameUserSettings.ini")) << name;
    }
    EXPECT_EQ(slurp(staging / "Game.ini"), game_before);  // the batch wrote neither file

    const auto again = Json::parse(call("read_ini_files_raw"));
    EXPECT_EQ(again["game_user_settings"]["sections"].size(), 3u);
    // The payload that failed above now succeeds, so the missing file was the sole reason for the
    // refusal.
    EXPECT_EQ(call("update_ini_setting", edits[0].second), "null");
    EXPECT_THAT(slurp(staging / "GameUserSettings.ini"), HasSubstr("MaxPlayers=5"));
}

// A file written on Windows keeps its CR LF endings through an edit, every line of it.
TEST_F(Installation, ACrLfFileStaysCrLfAfterAnEdit) {
    // Written before any read, so the command edits these bytes and not a file of defaults.
    spit(staging / "GameUserSettings.ini",
         "[ServerSettings]\r\nRCONEnabled=True\r\nMaxPlayers=50\r\n\r\n[SessionSettings]\r\nSessionName="
         "Isle\r\n");
    EXPECT_EQ(call("update_ini_setting", {{"fileType", "GameUserSettings"},
                                          {"section", "ServerSettings"},
                                          {"key", "MaxPlayers"},
                                          {"value", "70"}}),
              "null");
    // The expected text differs from the input only in 70 for 50.
    EXPECT_EQ(slurp(staging / "GameUserSettings.ini"),
              "[ServerSettings]\r\nRCONEnabled=True\r\nMaxPlayers=70\r\n\r\n[SessionSettings]\r\nSessionName="
              "Isle\r\n");
}

TEST_F(Installation, StagingCopyAndBackups) {
    // Nothing has been read in this test, so the copy is requested on a tree that has no staging
    // folder yet.
    EXPECT_EQ(call("copy_staging_configs_to_active"), "null");
    // The second argument picks the file: false for GameUserSettings.ini, true for Game.ini.
    EXPECT_EQ(slurp(utils::active_ini_path(install, false)), slurp(staging / "GameUserSettings.ini"));
    EXPECT_EQ(slurp(utils::active_ini_path(install, true)), slurp(staging / "Game.ini"));

    const auto first = Json::parse(call("backup_ini_file", {{"fileType", "Game"}}));
    const auto second = Json::parse(call("backup_ini_file", {{"fileType", "Game"}}));
    ASSERT_TRUE(first.is_string() && second.is_string());
    // Two backups made one right after the other need different paths, or the second would
    // overwrite the first.
    EXPECT_NE(first, second);
    EXPECT_TRUE(fs::exists(first.get<std::string>()));
    EXPECT_TRUE(fs::exists(second.get<std::string>()));
    EXPECT_EQ(call("backup_ini_file", {{"fileType", "GAME"}}), R"(ERR "Invalid file type: GAME")");
}

TEST_F(Installation, UnusableStagingFolderReadsAsNull) {
    fs::remove_all(dir / "ShooterGame");
    // With a plain file in place of the folder, no path below it can be created. The read then
    // gives null for each file instead of an error.
    spit(dir / "ShooterGame", "a file where the game's folder belongs");
    EXPECT_EQ(call("read_ini_files_raw"), R"({"game_user_settings":null,"game_ini":null})");
}

// The batch reads answer each path as the single reads do, an unreadable command line as null.
TEST_F(Installation, BatchReadsAnswerEachPathAsTheSingleReads) {
    // An installation whose saved files cannot be made: a file where their folder belongs.
    TempDir other;
    // The file sits one level lower here, where both the staging folder and the stored command
    // line would have to go.
    spit(other / "ShooterGame" / "Saved", "a file where the folder belongs");
    // The first path appears twice; the reply is an object keyed by path, so three paths give two
    // entries.
    const Json paths = {{"installPaths", {install, other.str(), install}}};
    // Sends the arguments unchanged, because call would add an installPath next to the list.
    const auto batch = [&](const std::string& name, const Json& args) {
        return testing::CommandHarness({state, nullptr}).call(name, args);
    };
    const auto ini = Json::parse(batch("read_ini_files_raw_batch", paths));
    ASSERT_EQ(ini.size(), 2u) << ini.dump();
    EXPECT_EQ(ini[install], Json::parse(call("read_ini_files_raw")));
    EXPECT_EQ(ini[other.str()], Json::parse(R"({"game_user_settings":null,"game_ini":null})"));

    const auto single = call("read_cmdline_config");
    const auto unreadable = call("read_cmdline_config", {{"installPath", other.str()}});
    // The same tree makes the single read fail with an error. The batch below turns that into
    // null, so one bad path does not spoil the answers for the others.
    ASSERT_EQ(unreadable.rfind("ERR ", 0), 0u) << unreadable;
    const auto configs = Json::parse(batch("read_cmdline_configs", paths));
    ASSERT_EQ(configs.size(), 2u) << configs.dump();
    EXPECT_EQ(configs[install], Json::parse(single));
    EXPECT_EQ(configs[other.str()], nullptr);
    EXPECT_EQ(batch("read_cmdline_configs", {{"installPaths", Json::array()}}), "{}");
}

TEST_F(Installation, CommandLineAndRunCmdThroughTheRouter) {
    // Creates the stored command line with its defaults, which the edits below change.
    const auto view = Json::parse(call("read_cmdline_config"));
    ASSERT_EQ(view["arguments"].size(), 67u) << view.dump();
    EXPECT_EQ(view["map_argument"], "TheIsland_WP");
    EXPECT_EQ(view["arguments"][1]["value"], "7777");

    // A known name in another letter case is stored under the table's spelling.
    EXPECT_EQ(
        call("update_cmdline_argument", {{"argumentName", "port"}, {"enabled", true}, {"value", "7780"}}),
        "null");
    // The file is read directly to see the key itself: the request said port, the stored key is
    // Port, and no second entry remains under the lower-case name.
    const auto stored = Json::parse(slurp(cmdline));
    EXPECT_EQ(stored["arguments"]["Port"], "7780");
    EXPECT_FALSE(stored["arguments"].contains("port"));
    // The update command accepts names from the predefined table; others go through the custom
    // command.
    EXPECT_EQ(
        call("update_cmdline_argument", {{"argumentName", "Nope"}, {"enabled", true}, {"value", nullptr}}),
        R"(ERR "Argument 'Nope' not found in predefined arguments")");
    EXPECT_EQ(
        call("add_custom_cmdline_argument", {{"customArg", "-ServerPlatform=ALL"}, {"argType", "dash"}}),
        "null");
    // The type must be written exactly as dash, so a capital letter is refused.
    EXPECT_THAT(call("add_custom_cmdline_argument", {{"customArg", "x"}, {"argType", "Dash"}}),
                ::testing::StartsWith("ERR "));
    EXPECT_EQ(call("update_map_argument", {{"mapName", "ScorchedEarth_WP"}}), "null");

    // The map comes first, then the parts joined by question marks, then the dash arguments after
    // spaces, with the custom one last. The player limit was not set by this test and comes from
    // the defaults.
    const std::string args = "ScorchedEarth_WP?listen?Port=7780 -WinLiveMaxPlayers=70 -ServerPlatform=ALL";
    EXPECT_EQ(call("build_cmdline_string"), quoted(args));
    EXPECT_EQ(call("build_full_server_command"), quoted("ArkAscendedServer.exe " + args));
    EXPECT_EQ(call("get_blacklisted_cmdline_arguments").substr(0, 17), R"(["listen","Port",)");

    // The edits so far stored arguments without creating a script; that takes a separate command.
    EXPECT_EQ(call("get_run_cmd_content"), R"(ERR "run.cmd file does not exist")");
    EXPECT_EQ(call("check_run_cmd_exists"), "false");
    // A percent sign starts a variable in a batch file, so the title must be written with 100%%
    // for the window to show 100%.
    EXPECT_EQ(call("generate_run_cmd_manual", {{"profileName", "Main 100% PvE"}}), "null");
    const std::string exe = (dir / "ShooterGame/Binaries/Win64/ArkAscendedServer.exe").string();
    // No profile is stored for this tree yet, so the last argument carries an id derived from the
    // install path.
    const std::string script = "@echo off\nstart \"Main 100%% PvE\" /normal /min \"" + exe + "\" " + args +
                               " -as" + commands::fallback_tracking_id(install);
    EXPECT_EQ(call("get_run_cmd_content"), quoted(script));
    EXPECT_EQ(call("check_run_cmd_exists"), "true");

    // A title that would end the start line is refused and the script stays.
    EXPECT_EQ(call("generate_run_cmd_manual", {{"profileName", "x\" & del /q * & \""}}),
              R"(ERR "Invalid run.cmd window title: line breaks and double quotes are not allowed")");
    EXPECT_EQ(call("get_run_cmd_content"), quoted(script));

    // With a stored profile the page's auto-save uses its tracking id, priority and affinity.
    {
        // The block ends the lock before the next command looks the profile up.
        auto g = conn->lock();
        exec(**g,
             "INSERT INTO profiles (uuid, name, install_path, tracking_id, cpu_affinity_cores, "
             "process_priority) "
             "VALUES ('u-1', 'Island', '" +
                 install + "', 'abcdefabcdefabcdefabcdefabcdef00', '0,1,2,3', 'High')");
    }
    EXPECT_EQ(call("on_config_auto_save"), "null");
    // The cores become a bit mask in hexadecimal: 0, 1, 2 and 3 give 1 + 2 + 4 + 8 = 15, written
    // F. High becomes /high, and the stored id replaces the derived one.
    EXPECT_EQ(call("get_run_cmd_content"),
              quoted("@echo off\nstart \"Island\" /high /min /affinity F \"" + exe + "\" " + args +
                     " -asabcdefabcdefabcdefabcdefabcdef00"));
    EXPECT_EQ(call("get_profile_name_by_install_path_db"), R"("Island")");
    EXPECT_EQ(call("force_regenerate_run_cmd", {{"profileUuid", "u-1"}}), "null");
    // The executable's quote follows /min directly, so this script has normal priority and no
    // affinity although the profile stores both.
    EXPECT_THAT(call("get_run_cmd_content"), HasSubstr("/normal /min \\\""));
    // An unknown id is reported as an error and does not fall back to defaults.
    EXPECT_EQ(call("regenerate_run_cmd_by_profile_uuid", {{"profileUuid", "u-9"}}),
              R"(ERR "Profile with UUID u-9 not found")");

    // A folder named run.cmd exists but cannot be read.
    fs::remove(dir / "ShooterGame/Saved/Config/WindowsServer/run.cmd");
    fs::create_directories(dir / "ShooterGame/Saved/Config/WindowsServer/run.cmd");
    // The existence check answers true for a folder too, so a page can see true here and still get
    // an error from the read.
    EXPECT_EQ(call("check_run_cmd_exists"), "true");
    EXPECT_THAT(call("get_run_cmd_content"), ::testing::StartsWith(R"(ERR "Failed to read run.cmd file: )"));
}

// Launch arguments that the start line of run.cmd could not carry are refused when they are stored,
// as the page's own check refuses them (both read the same cases); the accepted ones make a run.cmd.
TEST_F(Installation, LaunchArgumentsThatRunCmdCannotCarryAreRefused) {
    const auto cases = Json::parse(slurp(fs::path(VAM_SOURCE_DIR) / "tests/data/runcmd_argument_cases.json"));
    // The command line must be on disk before the loops, because each refusal is compared with the
    // file's earlier content.
    ASSERT_EQ(call("read_cmdline_config").front(), '{');
    // A null error in a case means the argument is accepted. Otherwise the reply must carry
    // exactly that message and the stored file must keep its bytes.
    const auto expect_reply = [&](const Json& c, const std::string& reply, const std::string& before) {
        if (c["error"].is_null()) {
            EXPECT_EQ(reply, "null") << c.dump();
        } else {
            EXPECT_EQ(reply, "ERR " + json_write(c["error"])) << c.dump();
            EXPECT_EQ(slurp(cmdline), before) << c.dump();
        }
    };
    for (const auto& c : cases["custom"]) {
        // Taken anew for each case, since accepted arguments stay in the file and the next case
        // starts from them.
        const auto before = slurp(cmdline);
        expect_reply(
            c,
            call("add_custom_cmdline_argument", {{"customArg", c["customArg"]}, {"argType", c["argType"]}}),
            before);
    }
    for (const auto& c : cases["argument"]) {
        const auto* row = commands::find_predefined_argument(c["argumentName"].get<std::string>());
        ASSERT_NE(row, nullptr) << c.dump();
        // Compares the case file's quoting flag with the program's own table, so the two cannot
        // drift apart unnoticed.
        EXPECT_EQ(row->needs_quotes, c["needsQuotes"].get<bool>()) << c.dump();
        const auto before = slurp(cmdline);
        expect_reply(c,
                     call("update_cmdline_argument",
                          {{"argumentName", c["argumentName"]}, {"enabled", true}, {"value", c["value"]}}),
                     before);
    }
    EXPECT_EQ(call("generate_run_cmd_manual", {{"profileName", "Main"}}), "null");
    // The accepted arguments have piled up in the stored file and meet in one script. The value
    // with & and < stands inside quotes, where the command shell does not act on them; the
    // backslashes come from the JSON reply.
    EXPECT_THAT(call("get_run_cmd_content"), HasSubstr("-Motd=\\\"Fish & Chips <3\\\" -CustomFlag"));
}

TEST_F(Installation, BindableAddresses) {
    const auto ips = Json::parse(call("get_bindable_ips", Json::object()));
    ASSERT_TRUE(ips.is_array());
    ASSERT_FALSE(ips.empty());
    // The list depends on the machine, so only its fixed parts are checked: the wildcard address
    // comes first and loopback addresses are left out.
    EXPECT_EQ(ips[0], "0.0.0.0");
    for (const auto& ip : ips) EXPECT_NE(ip.get<std::string>().rfind("127.", 0), 0u) << ip;
    const auto detailed = Json::parse(call("get_bindable_ips_detailed", Json::object()));
    // Equal sizes show that the labelled list leaves out none of the addresses in the plain one.
    ASSERT_EQ(detailed.size(), ips.size());
    EXPECT_EQ(detailed[0], Json::parse(R"j({"ip":"0.0.0.0","label":"0.0.0.0 (All interfaces)"})j"));
}

// The folder opener is a recording stand-in put first on PATH.
TEST_F(Installation, ShellOpenOpensOnlyExistingFolders) {
    const auto log = dir / "opened.txt";
    // Kept so that the end of the test can put PATH back; getenv gives null for an unset variable,
    // which a string must not be built from.
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (std::string(VAM_SOURCE_DIR) + "/tests/fakes/file_manager:" + old_path).c_str(), 1);
    ::setenv("VAM_FILE_MANAGER_LOG", log.c_str(), 1);
    spit(dir / "file.txt", "x");
    const auto file = (dir / "file.txt").string();
    const auto missing = (dir / "missing").string();
    // An existing file gets the same refusal as a missing path, because the test is for a folder
    // and not for mere existence.
    EXPECT_EQ(call("shell_open", {{"path", file}}),
              "ERR " + quoted("Failed to open folder: '" + file + "' is not an existing folder"));
    EXPECT_EQ(call("shell_open", {{"path", missing}}),
              "ERR " + quoted("Failed to open folder: '" + missing + "' is not an existing folder"));
    EXPECT_EQ(call("shell_open", {{"path", install}}), "null");
    // The opener writes its log on its own, possibly after the reply, so the test waits for up to
    // two seconds. The result is not used; the comparison that follows reports what was missing.
    testing::eventually([&] { return !slurp(log).empty(); }, std::chrono::seconds(2));
    EXPECT_EQ(slurp(log), install + "\n");
    // The pages join a sub-path with a backslash.
    fs::create_directories(fs::path(install) / "ShooterGame" / "Saved");
    // The command has to turn the backslashes into slashes, since on this platform a backslash is
    // an ordinary character in a file name.
    EXPECT_EQ(call("shell_open", {{"path", install + "\\ShooterGame\\Saved"}}), "null");
    // The log already holds the first folder, so the wait looks for the new text and not just for
    // a log that has content.
    testing::eventually([&] { return slurp(log).find("Saved") != std::string::npos; },
                        std::chrono::seconds(2));
    // Exactly two lines also prove that the refused file and the missing path never reached the
    // opener.
    EXPECT_EQ(slurp(log), install + "\n" + install + "/ShooterGame/Saved\n");
    ::setenv("PATH", old_path.c_str(), 1);
    ::unsetenv("VAM_FILE_MANAGER_LOG");
}

}  // namespace
}  // namespace vam::test
