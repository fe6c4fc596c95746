#include "commands/steamcmd_commands.hpp"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>

#include "../support/temp_dir.hpp"
#include "../support/unprivileged.hpp"
#include "runtime/runtime.hpp"

namespace fs = std::filesystem;
namespace scc = vam::commands::steamcmd_commands;
using vam::testing::TempDir;

namespace {

void file_of(const fs::path& p, std::size_t bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << std::string(bytes, 'x');
}

const fs::path kSteamcmdCacheInfoExe =
    fs::path("ShooterGame") / "Binaries" / "Win64" / "ArkAscendedServer.exe";

}  // namespace

TEST(ServerCacheInfo, MissingCacheHasOnlyItsPath) {
    TempDir root("cacheinfo");
    auto info = scc::get_server_cache_info_impl(root.path().string());
    EXPECT_FALSE(info.exists || info.has_executable || info.version_timestamp || info.size_mb);
    EXPECT_EQ(info.cache_path, (root.path() / "ark_server").string());
    EXPECT_TRUE(scc::server_cache_update_needed_at(info, 0));
}

TEST(ServerCacheInfo, SizeStampAndExecutable) {
    TempDir root("cacheinfo");
    const fs::path server = root.path() / "ark_server";
    fs::create_directories(server);
    EXPECT_EQ(scc::get_server_cache_info_impl(root.path().string()).size_mb, 0.0);

    file_of(server / kSteamcmdCacheInfoExe, 1048576 - 10);
    std::ofstream(server / "version.txt") << "1700000000\n";  // 11 bytes
    file_of(server / "a" / "b" / "c.bin", 524288 - 1);
    auto info = scc::get_server_cache_info_impl(root.path().string());
    EXPECT_TRUE(info.exists && info.has_executable);
    EXPECT_EQ(info.version_timestamp, 1700000000u);
    ASSERT_TRUE(info.size_mb);
    EXPECT_DOUBLE_EQ(*info.size_mb, 1.5);

    EXPECT_FALSE(scc::server_cache_update_needed_at(info, 1700000000 + 89999));
    EXPECT_TRUE(scc::server_cache_update_needed_at(info, 1700000000 + 90000));
    EXPECT_TRUE(scc::server_cache_update_needed_at(info, 1700000000 - 1));
    info.has_executable = false;
    EXPECT_TRUE(scc::server_cache_update_needed_at(info, 1700000000 + 1));
}

TEST(ServerCacheInfo, VersionTextForms) {
    EXPECT_EQ(scc::parse_version_timestamp(" 42\n"), 42u);
    EXPECT_EQ(scc::parse_version_timestamp("+42"), 42u);
    for (const char* bad : {"-1", "12abc", "", "  ", "+", "99999999999999999999999"})
        EXPECT_FALSE(scc::parse_version_timestamp(bad)) << bad;
}

TEST(ServerCacheInfo, SizeWalkCountsFileLinksButNotFolderLinks) {
    TempDir root("sizewalk");
    file_of(root / "real" / "f", 100);
    file_of(root / "outside" / "big", 1000);
    fs::create_directory_symlink(root / "real", root / "real" / "loop");  // a cycle
    fs::create_directory_symlink(root / "outside", root / "real" / "out");
    fs::create_symlink(root / "outside" / "big", root / "real" / "filelink");
    auto size = scc::directory_size_bytes(root / "real");
    ASSERT_TRUE(size.ok());
    EXPECT_EQ(*size, 1100u);
    EXPECT_FALSE(scc::directory_size_bytes(root / "none").ok());
}

TEST(ServerCacheInfo, UnlistableSubfolderIsLeftOut) {
    TempDir root("sizewalk");
    file_of(root / "f", 10);
    file_of(root / "locked" / "g", 10);
    vam::testing::give_to_unprivileged(root.path());
    fs::permissions(root / "locked", fs::perms::none);
    const auto size = vam::testing::as_unprivileged([&] {
        auto walked = scc::directory_size_bytes(root.path());
        return walked.ok() ? std::to_string(*walked) : "failed: " + walked.error();
    });
    fs::permissions(root / "locked", fs::perms::owner_all);
    EXPECT_EQ(size, std::optional<std::string>("10"));
}

TEST(InstallationStatusCheck, MarkersDecide) {
    struct Case {
        std::vector<fs::path> present;
        bool exe, files;
    };
    const std::vector<Case> cases = {
        {{kSteamcmdCacheInfoExe}, true, true},
        {{"ArkAscendedServer.exe"}, true, false},
        {{fs::path("steamapps") / "appmanifest_2430930.acf"}, false, true},
        {{}, false, false},
    };
    for (const auto& c : cases) {
        TempDir root("install");
        for (const auto& p : c.present) file_of(root.path() / p, 1);
        auto [exe, files] = scc::check_installation_status(root.path().string());
        EXPECT_EQ(exe, c.exe);
        EXPECT_EQ(files, c.files);
    }
    TempDir root("install");
    file_of(root / "plain", 1);
    auto on_file = vam::block_on(scc::check_server_installation_status((root / "plain").string()));
    EXPECT_FALSE(on_file->is_installed || on_file->has_executable || on_file->has_server_files);
    auto missing = vam::block_on(scc::check_server_installation_status((root / "none").string()));
    EXPECT_EQ(missing->installation_path, (root / "none").string());
    EXPECT_FALSE(missing->is_installed || missing->has_executable || missing->has_server_files);
}

TEST(FolderDialog, HeadlessAnswersTheScriptedChoiceOrCancelled) {
    vam::ipc::State<vam::shell::WindowShell> shell{vam::shell::make_headless_shell({})};
    auto cancelled = vam::block_on(scc::show_folder_dialog("Pick", "", shell));
    ASSERT_FALSE(cancelled.ok());
    EXPECT_EQ(cancelled.error(), "Dialog was cancelled or failed");
    shell->script_folder_choice("/srv/cache");
    auto chosen = vam::block_on(scc::show_folder_dialog("Pick", "/srv", shell));
    ASSERT_TRUE(chosen.ok());
    EXPECT_EQ(*chosen, "/srv/cache");
}
