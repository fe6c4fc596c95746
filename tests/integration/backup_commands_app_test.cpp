// Server backups on the running application, over its page server the way the pages call them:
// settings, a compressed backup of a seeded installation, its listing, opening, restore and
// deletion.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../support/profile_test_support.hpp"
// After the profile support, whose helpers name gtest's `testing` before vam::testing exists.
#include "../support/running_app.hpp"
#include "commands/cmdline_commands/support.hpp"
#include "utils/zip_archive.hpp"

namespace vam::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

struct BackupApp : ::testing::Test {
    testing::RunningApp app;
    fs::path install = app.home / "srv" / "Island & two";
    fs::path config = install / "ShooterGame" / "Saved" / "Config";
    fs::path staging = config / "WindowsServer" / "staging_configs";
    fs::path backups = app.home / "backups";
    fs::path opened_log = app.home / "opened.txt";
    const std::string uuid = "11111111-2222-4333-8444-555555555555";
    bool started = false;

    void SetUp() override {
        spit(config / "WindowsServer" / "GameUserSettings.ini", "active\n");
        spit(staging / "GameUserSettings.ini", "staged\n");
        spit(install / "ShooterGame" / "Saved" / "SavedArks" / "TheIsland_WP" / "TheIsland_WP.ark", "save");
        ASSERT_TRUE(commands::set_map_argument(install.string(), "TheIsland_WP").ok());
        app.env = {{"PATH", std::string(VAM_SOURCE_DIR) + "/tests/fakes/file_manager:" +
                                platform::get_env("PATH").value_or("/usr/bin:/bin")},
                   {"VAM_FILE_MANAGER_LOG", opened_log.string()}};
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
    std::string call(const std::string& command, const Json& args = Json::object()) {
        auto [status, body] = app.invoke(command, json_write(args));
        if (status == 200) return body;
        EXPECT_GE(status, 400) << command << ": " << body;
        return "ERR " + Json::parse(body).get<std::string>();
    }
};

TEST_F(BackupApp, BackupListOpenRestoreDelete) {
    EXPECT_EQ(call("set_app_backups_directory", {{"path", backups.string()}}), "null");
    EXPECT_EQ(call("set_compression_enabled", {{"enabled", true}}), "null");
    EXPECT_EQ(call("set_backup_scope_settings",
                   {{"configFiles", false}, {"savedArks", false}, {"saveGames", false}}),
              "ERR At least one backup scope must be enabled");

    const std::string created =
        call("create_server_backup",
             {{"request",
               {{"profile_uuid", uuid}, {"profile_name", "Island"}, {"install_path", install.string()}}}});
    ASSERT_EQ(created.rfind("{\"filename\":\"backup_", 0), 0u) << created;
    const Json info = Json::parse(created);
    auto zip = utils::ZipArchive::open_file(info["file_path"].get<std::string>());
    ASSERT_TRUE(zip.ok()) << zip.error();
    std::vector<std::string> names;
    for (std::size_t i = 0; i < zip->entry_count(); ++i) names.push_back(zip->entry(i)->name);
    EXPECT_THAT(names, ElementsAre("CommandLineArgs.json", "WindowsServer/GameUserSettings.ini",
                                   "SavedArks/TheIsland_WP/TheIsland_WP.ark", "backup_metadata.json"));
    EXPECT_EQ(zip->entry(1)->method, 8);

    const Json list = Json::parse(call("list_server_backups", {{"profileUuid", uuid}}));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["filename"], info["filename"]);

    EXPECT_EQ(call("open_backup_file", {{"filePath", info["file_path"]}}), "null");
    EXPECT_TRUE(testing::eventually([&] { return fs::exists(opened_log) && !slurp(opened_log).empty(); }));
    EXPECT_EQ(slurp(opened_log), info["file_path"].get<std::string>() + "\n");

    spit(config / "WindowsServer" / "GameUserSettings.ini", "changed\n");
    spit(staging / "GameUserSettings.ini", "changed\n");
    EXPECT_EQ(call("restore_server_backup", {{"profileUuid", uuid},
                                             {"backupFilename", info["filename"]},
                                             {"installPath", install.string()},
                                             {"restoreScope", "config_only"}}),
              "null");
    EXPECT_EQ(slurp(config / "WindowsServer" / "GameUserSettings.ini"), "staged\n");
    EXPECT_EQ(slurp(staging / "GameUserSettings.ini"), "staged\n");

    EXPECT_EQ(call("delete_server_backup", {{"profileUuid", uuid}, {"backupFilename", "..\\other.zip"}}),
              "ERR Backup file not found");
    EXPECT_EQ(call("delete_server_backup", {{"profileUuid", uuid}, {"backupFilename", info["filename"]}}),
              "null");
    EXPECT_EQ(call("list_server_backups", {{"profileUuid", uuid}}), "[]");
}

}  // namespace
}  // namespace vam::test
