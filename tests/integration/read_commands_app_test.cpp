// Every command whose name says it reads (get, read, check, list, build, detect), called on the
// running application with a folder that holds no server installation, directly and through the
// profiles: nothing may appear in that folder, nor at the top of the root folder when the
// installation named is "/" (the test's user may well be allowed to write there). The same reads of
// a real installation, whose staged files an editor saved with a byte-order mark and CRLF, change
// no byte of it.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>

#include "../support/database_fixture.hpp"
#include "main/command_table.hpp"
// After the fixtures, whose helpers name gtest's `testing` before vam::testing exists.
#include "../support/app_calls.hpp"
#include "../support/running_app.hpp"

namespace vam::testing {
namespace {

namespace fs = std::filesystem;

bool is_read_name(std::string_view name) {
    for (std::string_view verb : {"get_", "read_", "check_", "list_", "build_", "detect_"})
        if (name.substr(0, verb.size()) == verb) return true;
    return false;
}

// Every entry below the folder (or, not recursive, in it) by path, with its kind, size and (below
// the folder) its bytes; links are not followed.
std::map<std::string, std::string> tree_of(const fs::path& root, bool recursive) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    auto note = [&](const fs::directory_entry& e) {
        std::error_code kind_ec;
        const auto st = e.symlink_status(kind_ec);
        std::string kind = std::to_string(static_cast<int>(st.type()));
        if (fs::is_regular_file(st)) {
            kind += " of " + std::to_string(e.file_size(kind_ec)) + " bytes";
            if (recursive) kind += ": " + test::slurp(e.path());
        }
        out[e.path().string()] = kind;
    };
    if (recursive) {
        for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec),
             end;
             !ec && it != end; it.increment(ec))
            note(*it);
    } else {
        for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) note(*it);
    }
    return out;
}

// The payload of a read: every key the handler takes, each with a value that points at the folder
// or at the profile whose installation it is. A key without a value here fails the test, so a new
// read command is not passed over unseen.
std::optional<Json> payload_for(const ipc::CommandEntry& c, const std::string& folder) {
    // Optional filters whose absence reads everything.
    static const std::set<std::string> kOmitted = {"startTimestamp", "endTimestamp", "logType",
                                                   "event_id",       "change_id",    "action"};
    static const std::map<std::string, Json> kValues = {
        {"profileUuid", "p1"},
        {"profile_uuid", "p1"},
        {"serverUuid", "p1"},
        {"currentProfileUuid", "p1"},
        {"profileUuids", Json::array({"p1"})},
        {"targetProfileUuids", Json::array({"p1"})},
        {"trackingId", "0123456789abcdef0123456789abcdef"},
        {"profileName", "Island"},
        {"pluginName", "SomePlugin"},
        {"fileNames", Json::array({"SomePlugin.dll"})},
        {"fileType", "GameUserSettings"},
        {"crashstackFilename", "Crash_A.crashstack"},
        {"backupId", 1},
        {"id", 1},
        {"eosid", "0002abc"},
        {"playerEosid", "0002abc"},
        {"groupName", "group1"},
        {"windowMinutes", 60},
        {"limit", 10},
        {"offset", 0},
        {"activeOnly", false},
        {"active_only", false},
        {"includeSystem", false},
        {"source", "manual"},
        {"sessionId", "1"},
        {"ruleName", "Island"},
        {"ruleNamePattern", "Island"},
        {"protocol", "TCP"},
        {"modId", "123"},
        {"mapId", "TheIsland_WP"},
        {"key", "cache_directory"},
        {"host", "127.0.0.1"},
        {"port", 9},  // nothing listens on the discard port here: refused at once
        {"user", "x"},
        {"password", "x"},
        {"database", "x"},
    };
    static const std::set<std::string> kFolders = {"installPath", "path", "filePath", "cacheDirectory"};
    Json args = Json::object();
    for (const auto& key : c.keys) {
        if (kOmitted.count(key)) continue;
        if (kFolders.count(key)) {
            args[key] = folder;
        } else if (key == "installPaths") {
            args[key] = Json::array({folder});
        } else if (auto v = kValues.find(key); v != kValues.end()) {
            args[key] = v->second;
        } else {
            return std::nullopt;
        }
    }
    return args;
}

class ReadCommandsApp : public ::testing::TestWithParam<std::string> {};

// A server installed and configured: the staged files as a Windows editor saves them (a mark, CRLF),
// the copies the game reads, its launch options, its executable and its log.
void put_installation(const fs::path& install) {
    const fs::path config = install / "ShooterGame/Saved/Config/WindowsServer";
    const std::string gus =
        "\xEF\xBB\xBF[ServerSettings]\r\nServerAdminPassword=pw\r\nRCONEnabled=True\r\nRCONPort=27020\r\n\r\n"
        "[SessionSettings]\r\nSessionName=Island\r\n";
    const std::string game =
        "\xEF\xBB\xBF[/Script/ShooterGame.ShooterGameMode]\r\nbDisableStructurePlacementCollision=True";
    write_file(config / "staging_configs/GameUserSettings.ini", gus);
    write_file(config / "staging_configs/Game.ini", game);
    write_file(config / "GameUserSettings.ini", gus);
    write_file(config / "Game.ini", game);
    write_file(install / "ShooterGame/Saved/Config/CommandLineArgs.json",
               R"({"map_argument": "TheIsland_WP", "arguments": {"listen": true, "Port": "7777"}})");
    write_file(install / "ShooterGame/Binaries/Win64/ArkAscendedServer.exe", "MZ");
    write_file(install / "ShooterGame/Saved/Logs/ShooterGame.log",
               "[2026.01.01-00.00.00:000][  0]Log started\r\n");
}

TEST_P(ReadCommandsApp, LeaveTheFolderAsItWas) {
    const bool root = GetParam() == "root";
    TempDir plain{"no-install"};
    // Something of the operator's, so the folder is not empty either.
    fs::create_directories(plain / "photos");
    std::ofstream(plain / "notes.txt") << "mine";
    if (GetParam() == "installation") put_installation(plain.path());
    const std::string folder = root ? "/" : plain.str();
    const fs::path watched = root ? fs::path("/") : plain.path();

    RunningApp app;
    {
        auto conn = database::init_database((app.home / database::kDatabaseFileName).string());
        ASSERT_TRUE(conn.ok()) << conn.error();
        test::exec(
            *conn,
            "INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES ('p1', 'Island', '" +
                folder +
                "', '0123456789abcdef0123456789abcdef');"
                "INSERT INTO player_profile_backups (id, profile_uuid, player_eosid, player_name, "
                "backup_type, arkprofile_filename, backup_path, backup_size_bytes, map_name, created_at) "
                "VALUES (1, 'p1', '0002abc', 'Rex', 'manual', '0002abc.arkprofile', '" +
                (app.home / "backups" / "p1.zip").string() + "', 10, 'TheIsland_WP', 1)");
    }
    app.start({"--no-window", "--port", "0"});
    ASSERT_FALSE(app.ui_url().empty()) << app.out() << app.err();
    test::AppCalls calls{app};

    std::vector<std::string> unknown, refused;
    std::size_t called = 0;
    auto before = tree_of(watched, !root);
    for (const auto* c : command_table().all()) {
        if (!is_read_name(c->name)) continue;
        auto args = payload_for(*c, folder);
        if (!args) {
            unknown.push_back(c->name);
            continue;
        }
        const auto reply = calls.call(c->name, *args);
        ++called;
        // A payload the handler never saw would prove nothing.
        if (reply.rfind("ERR invalid args", 0) == 0) refused.push_back(c->name + ": " + reply);
        const auto after = tree_of(watched, !root);
        for (const auto& [path, kind] : after) {
            auto was = before.find(path);
            if (was != before.end() && was->second == kind) continue;
            ADD_FAILURE() << c->name << " made or changed " << path << " (" << kind
                          << "); reply: " << reply.substr(0, 200);
            // Only what the command made goes, never what was there before.
            std::error_code ec;
            if (root && was == before.end()) fs::remove_all(path, ec);
        }
        before = tree_of(watched, !root);
    }
    // A restore that must fail (no map folder there) makes nothing on its way either; the
    // application works in the temporary folder, so ".." names the folder above it, where only
    // the game's own tree is looked for (others may write there meanwhile).
    write_file(app.home / "backups" / "p1.zip", "not read");
    const fs::path above_game = fs::weakly_canonical(fs::temp_directory_path() / "..") / "ShooterGame";
    const bool had_game = fs::exists(fs::symlink_status(above_game));
    for (const std::string& path : {folder, std::string("..")}) {
        const auto reply =
            calls.call("restore_player_profile", {{"request", {{"backup_id", 1}, {"install_path", path}}}});
        EXPECT_EQ(reply.rfind("ERR Destination directory not found: ", 0), 0u) << reply;
        if (!had_game && fs::exists(fs::symlink_status(above_game))) {
            ADD_FAILURE() << "restore_player_profile with " << path << " made " << above_game;
            std::error_code ec;
            fs::remove_all(above_game, ec);
        }
        const auto after = tree_of(watched, !root);
        for (const auto& [entry, kind] : after)
            if (!before.count(entry)) {
                ADD_FAILURE() << "restore_player_profile with " << path << " made " << entry;
                std::error_code ec;
                if (root) fs::remove_all(entry, ec);
            }
        before = tree_of(watched, !root);
    }

    EXPECT_TRUE(unknown.empty()) << "read commands without arguments in this test: "
                                 << ::testing::PrintToString(unknown);
    EXPECT_TRUE(refused.empty()) << ::testing::PrintToString(refused);
    EXPECT_GT(called, 100u);
    EXPECT_TRUE(app.terminate().ok());
    app.wait_exit();
}

INSTANTIATE_TEST_SUITE_P(Folders, ReadCommandsApp, ::testing::Values("plain", "root", "installation"));

}  // namespace
}  // namespace vam::testing
