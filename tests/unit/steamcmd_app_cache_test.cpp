/*
 * Checks the clearing of one app's SteamCMD cache, which consists of two manifest files and a
 * state folder below "downloading". The tests build real files, folders and links in temporary
 * folders, call the clearing function with the cache path, and look at what is left, what was
 * logged and what was printed. The later ones cover failure halfway and links that lead out of the
 * SteamCMD folder.
 */
#include "commands/steamcmd_commands.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../support/database_fixture.hpp"
#include "../support/temp_dir.hpp"

namespace fs = std::filesystem;
namespace scc = vam::commands::steamcmd_commands;
using vam::testing::TempDir;

namespace {

class SteamCmdAppCache : public ::testing::Test {
  protected:
    TempDir root{"steamcmd-appcache"};
    std::string cache = root.path().string();
    // Members are initialised in the order they are declared, and these paths build on the ones
    // above them, so their order can't be changed freely.
    fs::path steamapps = root.path() / "steamcmd" / "steamapps";
    fs::path manifest = steamapps / "appmanifest_2430930.acf";
    fs::path workshop = steamapps / "appworkshop_2430930.acf";
    fs::path downloading = steamapps / "downloading" / "2430930";

    // The file one level further down means the state folder can't be removed as an empty one.
    // Each stream is a temporary that closes at the end of its statement, so the content is on
    // disk before the clearing starts.
    void make_all() {
        fs::create_directories(downloading / "deep");
        std::ofstream(manifest) << "m";
        std::ofstream(workshop) << "w";
        std::ofstream(downloading / "deep" / "chunk") << "c";
    }
};

}  // namespace

TEST_F(SteamCmdAppCache, ClearsAllThreeInOrderAndKeepsTheDownloadingFolder) {
    make_all();
    vam::test::LogCapture log(scc::kSteamcmdCommandsBootstrapLog);
    ::testing::internal::CaptureStdout();
    auto r = scc::clear_steamcmd_app_cache_impl(cache);
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_FALSE(fs::exists(manifest) || fs::exists(workshop) || fs::exists(downloading));
    EXPECT_TRUE(fs::is_directory(steamapps / "downloading"));
    EXPECT_TRUE(log.contains("[STEAMCMD] Successfully cleared 3 SteamCMD cache file(s)"));
    // The positions of the three messages in the printed output stand for the order of the steps:
    // app manifest, workshop file, state folder.
    const auto a = out.find("Found app manifest"), b = out.find("Found app workshop file"),
               c = out.find("Found downloading state folder");
    EXPECT_TRUE(a < b && b < c) << out;
    EXPECT_NE(out.find("Looking for manifest at: " + manifest.string()), std::string::npos);
}

TEST_F(SteamCmdAppCache, NothingPresentIsAlreadyClear) {
    vam::test::LogCapture log(scc::kSteamcmdCommandsBootstrapLog);
    // Absent files are no failure; the line with the count is simply not logged when nothing was
    // removed.
    ASSERT_TRUE(scc::clear_steamcmd_app_cache_impl(cache).ok());
    EXPECT_FALSE(log.contains("Successfully cleared"));
}

TEST_F(SteamCmdAppCache, FileInPlaceOfTheStateFolderFailsAfterTheManifests) {
    fs::create_directories(steamapps / "downloading");
    std::ofstream(manifest) << "m";
    std::ofstream(downloading) << "not a folder";
    auto r = scc::clear_steamcmd_app_cache_impl(cache);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(
        r.error().rfind("Failed to delete downloading state folder '" + downloading.string() + "': ", 0), 0u)
        << r.error();
    // The manifest is removed before the state folder is looked at, and a later failure doesn't
    // bring it back.
    EXPECT_FALSE(fs::exists(manifest));
    EXPECT_TRUE(fs::exists(downloading));
}

TEST_F(SteamCmdAppCache, LinksAreNeverFollowedOutOfTheSteamCmdFolder) {
    // This folder lies outside the cache. Its file would disappear if the removal went through a
    // link instead of taking away the link itself.
    TempDir outside("steamcmd-outside");
    std::ofstream(outside / "precious") << "keep";
    // A link inside the state folder is removed as a link.
    fs::create_directories(downloading);
    fs::create_directory_symlink(outside.path(), downloading / "link");
    ASSERT_TRUE(scc::clear_steamcmd_app_cache_impl(cache).ok());
    EXPECT_TRUE(fs::exists(outside / "precious"));

    // A state folder that is itself a link, or is reached through one, is refused.
    fs::create_directory_symlink(outside.path(), downloading);
    auto r = scc::clear_steamcmd_app_cache_impl(cache);
    EXPECT_FALSE(r.ok());
    // Removing a symbolic link this way deletes the link and leaves its target alone.
    fs::remove(downloading);
    TempDir elsewhere("steamcmd-elsewhere");
    // Here the last part of the state path is a real folder and only its parent is a link. Looking
    // at the last part alone would miss that, so the parents have to be checked too.
    fs::create_directories(elsewhere / "2430930");
    std::ofstream(elsewhere / "2430930" / "precious") << "keep";
    fs::remove_all(steamapps / "downloading");
    fs::create_directory_symlink(elsewhere.path(), steamapps / "downloading");
    r = scc::clear_steamcmd_app_cache_impl(cache);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find("through a link"), std::string::npos) << r.error();
    EXPECT_TRUE(fs::exists(elsewhere / "2430930" / "precious"));
    EXPECT_TRUE(fs::exists(outside / "precious"));
}
