#include <gtest/gtest.h>

#include "../support/config_test_support.hpp"
#include "utils/install_paths.hpp"
#include "utils/path_component.hpp"

namespace vam::test {
namespace {

namespace fs = std::filesystem;
using namespace vam::utils;

TEST(InstallPaths, JoinRuleWithEitherSeparator) {
    struct Case {
        const char* base;
        const char* component;
        char sep;
        const char* out;
    } cases[] = {
        {"C:\\Servers\\A", "ShooterGame", '\\', "C:\\Servers\\A\\ShooterGame"},
        {"C:\\Servers\\A\\", "ShooterGame", '\\', "C:\\Servers\\A\\ShooterGame"},
        {"C:\\Servers\\A/", "ShooterGame", '\\', "C:\\Servers\\A/ShooterGame"},
        {"", "ShooterGame", '\\', "ShooterGame"},
        {"C:\\Servers", "D:\\Other", '\\', "D:\\Other"},
        {"C:\\Servers", "\\Root", '\\', "\\Root"},
        {"/srv/a", "ShooterGame", '/', "/srv/a/ShooterGame"},
        {"/srv/a/", "ShooterGame", '/', "/srv/a/ShooterGame"},
        {"/srv/a\\", "ShooterGame", '/', "/srv/a\\ShooterGame"},
        {"", "ShooterGame", '/', "ShooterGame"},
        {"/srv/a", "/etc", '/', "/etc"},
        {"/srv/a", "C:x", '/', "/srv/a/C:x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(join_path(c.base, c.component, c.sep), c.out) << c.base << " + " << c.component;
}

TEST(InstallPaths, ShooterGameFolderAsWrittenOnDisk) {
    TempDir t;
    fs::create_directories(t / "shooterGAME");
    const auto sg = t.path() / "shooterGAME";
    EXPECT_EQ(shooter_game_dir(t.path()), sg);
    EXPECT_EQ(staging_configs_dir(t.path()), sg / "Saved/Config/WindowsServer/staging_configs");
    EXPECT_EQ(run_cmd_path(t.path()), sg / "Saved/Config/WindowsServer/run.cmd");
    EXPECT_EQ(active_ini_path(t.path(), true), sg / "Saved/Config/WindowsServer/Game.ini");
    EXPECT_EQ(active_ini_path(t.path(), false), sg / "Saved/Config/WindowsServer/GameUserSettings.ini");
    EXPECT_EQ(asaapi_dll_path(t.path()), sg / "Binaries/Win64/ArkApi/AsaApi.dll");
    EXPECT_EQ(plugin_config_path(t.path(), "Shop"), sg / "Binaries/Win64/ArkApi/Plugins/Shop/config.json");
    // The manifest never looks for the folder.
    EXPECT_EQ(server_manifest_path(t.path()), t.path() / "steamapps/appmanifest_2430930.acf");
}

TEST(InstallPaths, TheCacheListsAFolderAgainOnlyOnceItChanged) {
    TempDir t;
    fs::create_directories(t / "shooterGAME");
    ShooterGameDirCache cache;
    // Just changed: not kept, so a rename at once is seen.
    EXPECT_EQ(cache.shooter_game_dir(t.path()), t.path() / "shooterGAME");
    fs::rename(t / "shooterGAME", t / "ShooterGame");
    EXPECT_EQ(cache.log_path(t.path()), t.path() / "ShooterGame/Saved/Logs/ShooterGame.log");

    const auto settled = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(t.path(), settled);
    EXPECT_EQ(cache.shooter_game_dir(t.path()), t.path() / "ShooterGame");
    // A change that leaves the time as it was is not looked for: the listing is kept.
    fs::rename(t / "ShooterGame", t / "SHOOTERGAME");
    fs::last_write_time(t.path(), settled);
    EXPECT_EQ(cache.shooter_game_dir(t.path()), t.path() / "ShooterGame");
    // A new time lists it again.
    fs::last_write_time(t.path(), settled + std::chrono::minutes(1));
    EXPECT_EQ(cache.shooter_game_dir(t.path()), t.path() / "SHOOTERGAME");
    EXPECT_EQ(cache.shooter_game_dir(t.path() / "missing"), t.path() / "missing/ShooterGame");
}

TEST(InstallPaths, FallbackNameWhenNoFolderQualifies) {
    TempDir t;
    std::ofstream(t / "ShooterGame") << "a file, not a folder";
    fs::create_directories(t / "ShooterGame.old");
    fs::create_directories(t / "ShooterGame ");
    fs::create_directories(t / "ShooterGame1");
    EXPECT_EQ(shooter_game_dir(t.path()), t.path() / "ShooterGame");
    EXPECT_EQ(shooter_game_dir(t.path() / "missing"), t.path() / "missing/ShooterGame");
    EXPECT_EQ(shooter_game_dir(""), fs::path("ShooterGame"));
    EXPECT_EQ(config_dir(t.str() + "/"), fs::path(t.str() + "/ShooterGame/Saved/Config"));
    EXPECT_EQ(global_group_file_path("g", "f.txt"), fs::path("file_hosting_global/g/f.txt"));
    EXPECT_EQ(cache_manifest_path("/c"), fs::path("/c/ark_server/steamapps/appmanifest_2430930.acf"));
}

// The one-lookup form answers whether a folder is an installation as the read check does.
TEST(InstallPaths, OneLookupAgreesWithTheReadCheck) {
    TempDir t;
    fs::create_directories(t / "game/shooterGAME");
    fs::create_directories(t / "bare");
    fs::create_directories(t / "fileonly");
    std::ofstream(t / "fileonly/ShooterGame") << "a file";
    std::ofstream(t / "plain") << "a file";
    const std::vector<std::pair<std::string, bool>> cases = {
        {(t / "game").string(), true},      {(t / "bare").string(), false},
        {(t / "fileonly").string(), false}, {(t / "plain").string(), false},
        {(t / "missing").string(), false},  {"", false},
    };
    for (const auto& [path, installed] : cases) {
        const InstallationPaths paths(path);
        EXPECT_EQ(paths.installed(), installed) << path;
        EXPECT_EQ(require_installation(path).ok(), installed) << path;
        EXPECT_EQ(paths.shooter_game_dir(), shooter_game_dir(path)) << path;
    }
}

TEST(InstallPaths, LinkedFolderCounts) {
    TempDir t;
    fs::create_directories(t / "real");
    fs::create_directory_symlink(t / "real", t / "SHOOTERGAME");
    EXPECT_EQ(shooter_game_dir(t.path()), t.path() / "SHOOTERGAME");
}

// The validator's link rule: a link anywhere below the root, the last component included, leads
// out; the root itself may be one, and missing parts are not links.
TEST(LinkBelow, FindsLinksBetweenTheRootAndThePath) {
    TempDir dir;
    const fs::path root = dir / "root";
    fs::create_directories(root / "real" / "deeper");
    fs::create_directory_symlink(dir.path(), root / "linked");
    fs::create_symlink(dir / "x", root / "real" / "file.lnk");
    fs::create_directory_symlink(root, dir / "root-link");
    EXPECT_FALSE(link_below(root, root / "real" / "deeper" / "missing" / "f"));
    EXPECT_FALSE(link_below(root.string() + "/", root / "real" / "f"));
    EXPECT_FALSE(link_below(dir / "root-link", dir / "root-link" / "real" / "f"));
    EXPECT_FALSE(link_below(root, root));
    EXPECT_TRUE(link_below(root, root / "linked"));
    EXPECT_TRUE(link_below(root, root / "linked" / "f"));
    EXPECT_TRUE(link_below(root, root / "real" / "file.lnk"));
    EXPECT_TRUE(link_below(root, root / ".." / "elsewhere"));
    EXPECT_TRUE(link_below(root, dir / "other"));
}

}  // namespace
}  // namespace vam::test
