// Server backups on the running application, over its page server the way the pages call them:
// settings, a compressed backup of a seeded installation, its listing, opening, restore and
// deletion.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <future>
#include <random>

#include "../support/eventually.hpp"
#include "../support/profile_test_support.hpp"
// After the profile support, whose helpers name gtest's `testing` before vam::testing exists.
#include "../support/running_app.hpp"
#include "commands/cmdline_commands/support.hpp"
#include "database/schema.hpp"
#include "utils/zip_archive.hpp"

namespace vam::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// Seeds an installation and its profile row before the application starts, then works through the
// page server alone. The active and the staged settings file hold different texts, so a test can
// tell which of them went into a backup.
struct BackupApp : ::testing::Test {
    testing::RunningApp app;
    fs::path install = app.home / "srv" / "Island & two";
    fs::path config = install / "ShooterGame" / "Saved" / "Config";
    fs::path staging = config / "WindowsServer" / "staging_configs";
    fs::path backups = app.home / "backups";
    fs::path opened_log = app.home / "opened.txt";
    const std::string uuid = "11111111-2222-4333-8444-555555555555";
    // True only while there is a running application for TearDown to stop; a test that kills it
    // sets this back.
    bool started = false;

    void SetUp() override {
        spit(config / "WindowsServer" / "GameUserSettings.ini", "active\n");
        spit(staging / "GameUserSettings.ini", "staged\n");
        spit(install / "ShooterGame" / "Saved" / "SavedArks" / "TheIsland_WP" / "TheIsland_WP.ark", "save");
        ASSERT_TRUE(commands::set_map_argument(install.string(), "TheIsland_WP").ok());
        {
            // The inner scope closes this connection before the application opens the same
            // database.
            auto conn = database::init_database((app.home / database::kDatabaseFileName).string());
            ASSERT_TRUE(conn.ok()) << conn.error();
            exec(*conn, "INSERT INTO profiles (uuid, name, install_path) VALUES ('" + uuid +
                            "', 'Island', '" + install.string() + "')");
        }
        // The fake file manager's folder comes first in PATH, so it is found before an installed
        // one, and it writes what it was asked to open to opened_log.
        app.env = {{"PATH", std::string(VAM_SOURCE_DIR) + "/tests/fakes/file_manager:" +
                                platform::get_env("PATH").value_or("/usr/bin:/bin")},
                   {"VAM_FILE_MANAGER_LOG", opened_log.string()}};
        // Port 0 lets the system choose a free port, so the address has to be read back through
        // ui_url().
        app.start({"--no-window", "--port", "0"});
        started = true;
        ASSERT_FALSE(app.ui_url().empty()) << app.out() << app.err();
    }
    void TearDown() override {
        if (!started) return;
        if (HasFailure()) ADD_FAILURE() << app.out() << app.err();
        EXPECT_TRUE(app.terminate().ok());
        EXPECT_EQ(app.wait_exit(), 0);
    }
    // Returns the reply body, or "ERR " and the message for a refused command, so that a test can
    // compare either outcome with one string.
    std::string call(const std::string& command, const Json& args = Json::object()) {
        auto [status, body] = app.invoke(command, json_write(args));
        if (status == 200) return body;
        EXPECT_GE(status, 400) << command << ": " << body;
        return "ERR " + Json::parse(body).get<std::string>();
    }
};

// The application is killed while it writes a backup: the listing shows no archive for it, and
// the next start removes what the killed one left, saying so in its log.
TEST_F(BackupApp, ABackupKilledHalfWayIsNeverListedAndItsLeftoversGo) {
    EXPECT_EQ(call("set_app_backups_directory", {{"path", backups.string()}}), "null");
    EXPECT_EQ(call("set_compression_enabled", {{"enabled", true}}), "null");
    // Enough data that the archive is still being written when it is seen.
    {
        // The block around this stream closes the file, and so writes it out in full, before the
        // backup is requested.
        std::ofstream big(install / "ShooterGame" / "Saved" / "SavedArks" / "TheIsland_WP" / "Big.ark",
                          std::ios::binary);
        std::mt19937_64 random(7);
        std::vector<std::uint64_t> block(1 << 16);
        // 65536 values of 8 bytes make 512 KiB, and 64 such blocks make 32 MiB. Random data hardly
        // compresses, so the archive takes real time to write; the fixed seed gives the same data
        // on each run.
        for (int i = 0; i < 64; ++i) {
            for (auto& v : block) v = random();
            big.write(reinterpret_cast<const char*>(block.data()), block.size() * 8);
        }
    }
    const Json request = {
        {"request",
         {{"profile_uuid", uuid}, {"profile_name", "Island"}, {"install_path", install.string()}}}};
    // The request blocks until the reply comes, so it runs on another thread while this one
    // watches the folder and kills the application.
    auto pending = std::async(std::launch::async,
                              [&] { return app.invoke("create_server_backup", json_write(request)); });
    const fs::path folder = backups / uuid;
    auto writing = [&] {
        std::error_code ec;
        // The folder may not exist yet. With the error code the iterator is then simply at its
        // end, and the next poll looks again.
        for (const auto& e : fs::directory_iterator(folder, ec)) {
            const auto name = e.path().filename().string();
            // Only a temporary archive that already holds data counts as writing in progress; the
            // .partial file does not.
            if (name.find(".zip.") != std::string::npos && name.find(".partial") == std::string::npos &&
                fs::file_size(e.path(), ec) > 0)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(testing::eventually(writing, std::chrono::seconds(60)));
    // SIGKILL cannot be caught, so the application has no chance to tidy up after itself.
    ASSERT_EQ(::kill(static_cast<pid_t>(app.pid()), SIGKILL), 0);
    started = false;
    // A process ended by a signal has no exit code.
    EXPECT_EQ(app.wait_exit(), std::nullopt);
    // Only waited for: the reply was cut off by the kill, so its content does not matter.
    pending.wait();
    auto names = [&] {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
        // Directory order is unspecified, and sorting makes the result comparable.
        std::sort(out.begin(), out.end());
        return out;
    };
    const auto left = names();
    ASSERT_EQ(left.size(), 2u);  // the writer's file and the name's marker

    testing::RunningApp again(app, "again");
    again.env = app.env;
    again.start({"--no-window", "--port", "0"});
    ASSERT_FALSE(again.ui_url().empty()) << again.out() << again.err();
    auto call_again = [&](const std::string& command, const Json& args) {
        auto [status, body] = again.invoke(command, json_write(args));
        EXPECT_EQ(status, 200) << command << ": " << body;
        return body;
    };
    // The listing must be empty at once, whether or not the leftovers are already gone; their
    // removal is waited for separately below.
    EXPECT_EQ(call_again("list_server_backups", {{"profileUuid", uuid}}), "[]");
    EXPECT_TRUE(testing::eventually([&] { return names().empty(); })) << left[0] << " " << left[1];
    std::string log;
    // The files of both runs are read together, so the test needs no knowledge of how logs are
    // named or split.
    for (const auto& f : fs::directory_iterator(app.home / "logs")) log += slurp(f.path());
    for (const auto& name : left)
        EXPECT_NE(log.find("Removed leftover of an unfinished backup: " + name), std::string::npos) << name;
    fs::remove(install / "ShooterGame" / "Saved" / "SavedArks" / "TheIsland_WP" / "Big.ark");
    const Json info = Json::parse(call_again("create_server_backup", request));
    // The finished archive is the only file in the folder, so a completed backup leaves neither
    // marker nor temporary file behind.
    EXPECT_THAT(names(), ElementsAre(info["filename"].get<std::string>()));
    const Json list = Json::parse(call_again("list_server_backups", {{"profileUuid", uuid}}));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["filename"], info["filename"]);
    EXPECT_TRUE(again.terminate().ok());
    EXPECT_EQ(again.wait_exit(), 0);
}

TEST_F(BackupApp, BackupListOpenRestoreDelete) {
    EXPECT_EQ(call("set_app_backups_directory", {{"path", backups.string()}}), "null");
    EXPECT_EQ(call("set_compression_enabled", {{"enabled", true}}), "null");
    // A refused change must leave the scope as it was: the backup made next still holds both
    // settings and saves.
    EXPECT_EQ(call("set_backup_scope_settings",
                   {{"configFiles", false}, {"savedArks", false}, {"saveGames", false}}),
              "ERR At least one backup scope must be enabled");

    const std::string created =
        call("create_server_backup",
             {{"request",
               {{"profile_uuid", uuid}, {"profile_name", "Island"}, {"install_path", install.string()}}}});
    // Compared as raw text before parsing, which also fixes filename as the first field of the
    // reply.
    ASSERT_EQ(created.rfind("{\"filename\":\"backup_", 0), 0u) << created;
    const Json info = Json::parse(created);
    auto zip = utils::ZipArchive::open_file(info["file_path"].get<std::string>());
    ASSERT_TRUE(zip.ok()) << zip.error();
    std::vector<std::string> names;
    for (std::size_t i = 0; i < zip->entry_count(); ++i) names.push_back(zip->entry(i)->name);
    EXPECT_THAT(names, ElementsAre("CommandLineArgs.json", "WindowsServer/GameUserSettings.ini",
                                   "SavedArks/TheIsland_WP/TheIsland_WP.ark", "backup_metadata.json"));
    // Method 8 is deflate, so the compression setting took effect on this entry.
    EXPECT_EQ(zip->entry(1)->method, 8);

    const Json list = Json::parse(call("list_server_backups", {{"profileUuid", uuid}}));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["filename"], info["filename"]);

    EXPECT_EQ(call("open_backup_file", {{"filePath", info["file_path"]}}), "null");
    // The log is written by another process, which may still be starting when the command has
    // already returned.
    EXPECT_TRUE(testing::eventually([&] { return fs::exists(opened_log) && !slurp(opened_log).empty(); }));
    EXPECT_EQ(slurp(opened_log), info["file_path"].get<std::string>() + "\n");

    // Both copies get a third text, so that neither can pass the checks below unless the restore
    // really wrote it.
    spit(config / "WindowsServer" / "GameUserSettings.ini", "changed\n");
    spit(staging / "GameUserSettings.ini", "changed\n");
    EXPECT_EQ(call("restore_server_backup", {{"profileUuid", uuid},
                                             {"backupFilename", info["filename"]},
                                             {"installPath", install.string()},
                                             {"restoreScope", "config_only"}}),
              "null");
    // The backup holds the staged copy, and restoring puts it in both places; the earlier text
    // "active" does not come back.
    EXPECT_EQ(slurp(config / "WindowsServer" / "GameUserSettings.ini"), "staged\n");
    EXPECT_EQ(slurp(staging / "GameUserSettings.ini"), "staged\n");

    // A name that leads out of the profile's folder is answered like a missing file, and the real
    // backup stays for the next call to delete.
    EXPECT_EQ(call("delete_server_backup", {{"profileUuid", uuid}, {"backupFilename", "..\\other.zip"}}),
              "ERR Backup file not found");
    EXPECT_EQ(call("delete_server_backup", {{"profileUuid", uuid}, {"backupFilename", info["filename"]}}),
              "null");
    EXPECT_EQ(call("list_server_backups", {{"profileUuid", uuid}}), "[]");
}

}  // namespace
}  // namespace vam::test
