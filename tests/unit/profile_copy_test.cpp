// Copying configuration between installations through the robocopy stand-in, and the default
// staged INI files of a new installation.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "../support/profile_test_support.hpp"
#include "commands/profile_commands/profile_copy.hpp"

namespace vam::test {
namespace {

namespace fs = std::filesystem;
using namespace commands::profile_commands;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Members are set up in the order they are declared: the folder comes first because all the paths
// derive from it, and the log path must exist before log_env publishes it. Both installation names
// contain a blank, so every copy also tests that paths stay whole.
struct CopyTest : ::testing::Test {
    TempDir dir;
    fs::path log = dir.path() / "robocopy.log";
    ScopedEnv log_env{"VAM_FAKE_ROBOCOPY_LOG", log.string()};
    fs::path source = dir.path() / "source install";
    fs::path dest = dir.path() / "dest install";

    void SetUp() override { use_tool_stand_ins(); }
    fs::path staging(const fs::path& install) const {
        return install / "ShooterGame/Saved/Config/WindowsServer/staging_configs";
    }
};

TEST_F(CopyTest, TheWrappersPassExactlyTheirArgumentsEachPathAsOne) {
    spit(source / "a b/file one.txt", "1");
    ASSERT_TRUE(robocopy_directory(source / "a b", dest / "x y").ok());
    ASSERT_TRUE(robocopy_file(source / "a b/file one.txt", dest / "single").ok());
    EXPECT_EQ(slurp(dest / "x y/file one.txt"), "1");
    EXPECT_EQ(slurp(dest / "single/file one.txt"), "1");
    const std::string a = (source / "a b").string(), d = dest.string();
    // The log has one line per run with tabs between the arguments, so a path split at its blank
    // would show an extra tab. The file wrapper passes the parent folder and puts the file name
    // after the destination, as robocopy expects.
    EXPECT_THAT(lines_of(slurp(log)),
                ElementsAre(a + "\t" + d + "/x y\t/E\t/MT:8\t/R:3\t/W:1\t/NP\t/NDL\t/NFL\t/NJH\t/NJS",
                            a + "\t" + d + "/single\tfile one.txt\t/R:3\t/W:1\t/NP\t/NDL\t/NFL\t/NJH\t/NJS"));
}

TEST_F(CopyTest, ExitCodesBelowEightSucceedAndTheOthersCarryTheCode) {
    spit(source / "f.txt", "1");
    // Robocopy's exit code is a set of bits in which 8 and 16 report failures. Lower values, such
    // as 1 for files copied, are successes, so a test for zero would reject good copies.
    for (int code = 0; code <= 16; ++code) {
        const ScopedEnv forced("VAM_FAKE_ROBOCOPY_EXIT", std::to_string(code));
        auto folder = robocopy_directory(source, dest);
        auto file = robocopy_file(source / "f.txt", dest);
        if (code < 8) {
            EXPECT_TRUE(folder.ok() && file.ok()) << code;
            continue;
        }
        ASSERT_FALSE(folder.ok() || file.ok()) << code;
        EXPECT_EQ(folder.error(), "Robocopy failed with exit code " + std::to_string(code) +
                                      ". This may indicate file access issues or insufficient permissions.");
        EXPECT_EQ(file.error(), "Robocopy failed to copy file with exit code " + std::to_string(code));
    }
}

TEST_F(CopyTest, TheFileWrapperRefusesPathsWithoutParentOrName) {
    // The wrapper has to split the path into folder and name. A bare name has no folder, and a
    // path ending in a slash has an empty file name.
    EXPECT_EQ(robocopy_file("bare.txt", dest).error(), "Source file has no parent directory");
    EXPECT_EQ(robocopy_file(source / "folder/", dest).error(), "Source file has no file name");
    EXPECT_FALSE(fs::exists(log)) << "robocopy must not run";
}

TEST_F(CopyTest, ASourceWithoutConfigurationLeavesDefaultsAndNoCopyMessages) {
    fs::create_directories(source);
    Status s;
    EXPECT_EQ(stdout_of([&] { s = copy_profile_config_files(source.string(), dest.string()); }),
              "Created default GameUserSettings.ini with secure admin password\nCreated default Game.ini\n");
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_EQ(slurp(staging(dest) / "Game.ini"), default_staged_game_ini());
    // The password is new each time, so only its form can be checked: 16 lower-case hex digits on
    // a line of their own.
    EXPECT_TRUE(std::regex_search(slurp(staging(dest) / "GameUserSettings.ini"),
                                  std::regex("\nServerAdminPassword=[0-9a-f]{16}\n")));
    // With nothing to copy, robocopy is not started even once.
    EXPECT_FALSE(fs::exists(log));
}

TEST_F(CopyTest, OnlyAStagedGameIniIsCopiedAndTheMissingSettingsFileGetsItsDefault) {
    spit(staging(source) / "Game.ini", "[copied]\n");
    // The active Game.ini must not be mistaken for the staged one, nor appear in the destination.
    spit(source / "ShooterGame/Saved/Config/WindowsServer/Game.ini", "[active, never copied]\n");
    Status s;
    EXPECT_EQ(stdout_of([&] { s = copy_profile_config_files(source.string(), dest.string()); }),
              "Copied Game.ini from source profile staging configs\n"
              "Created default GameUserSettings.ini with secure admin password\n");
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_EQ(slurp(staging(dest) / "Game.ini"), "[copied]\n");
    EXPECT_FALSE(fs::exists(dest / "ShooterGame/Saved/Config/WindowsServer/Game.ini"));
}

TEST_F(CopyTest, AStagedSettingsFileAloneBringsNoGameIni) {
    spit(staging(source) / "GameUserSettings.ini", "[ServerSettings]\n");
    spit(source / "ShooterGame/Binaries/Win64/PlayersExclusiveJoinList.txt", "0001\n");
    ASSERT_TRUE(copy_profile_config_files(source.string(), dest.string()).ok());
    EXPECT_EQ(slurp(staging(dest) / "GameUserSettings.ini"), "[ServerSettings]\n");
    // Defaults depend on the settings file. It was copied here, so no default Game.ini is written
    // either, whereas the test without any source files gets both.
    EXPECT_FALSE(fs::exists(staging(dest) / "Game.ini"));
    EXPECT_EQ(slurp(dest / "ShooterGame/Binaries/Win64/PlayersExclusiveJoinList.txt"), "0001\n");
}

TEST_F(CopyTest, AFailedFileCopyStopsAndNamesTheFile) {
    spit(source / "ShooterGame/Saved/Config/CommandLineArgs.json", "{}");
    spit(staging(source) / "Game.ini", "[g]\n");
    spit(staging(source) / "GameUserSettings.ini", "[s]\n");
    const ScopedEnv code("VAM_FAKE_ROBOCOPY_EXIT", "8");
    // The forced exit code is limited to runs that concern Game.ini, so the copy made before it
    // can succeed.
    const ScopedEnv only("VAM_FAKE_ROBOCOPY_FAIL_IF", "Game.ini");
    EXPECT_EQ(copy_profile_config_files(source.string(), dest.string()).error(),
              "Failed to copy Game.ini: Robocopy failed to copy file with exit code 8");
    EXPECT_TRUE(fs::exists(dest / "ShooterGame/Saved/Config/CommandLineArgs.json"));  // copied before stays
    // The settings file comes after Game.ini, so it is never reached. Nothing already copied is
    // taken back.
    EXPECT_FALSE(fs::exists(staging(dest) / "GameUserSettings.ini"));
}

TEST_F(CopyTest, PluginCopySkipsAMissingFolderAndWrapsAFailure) {
    fs::create_directories(source);
    Status s;
    // A missing plugin folder is a normal case: it is reported on standard output and the result
    // is still a success.
    EXPECT_EQ(stdout_of([&] { s = copy_arkapi_plugins(source.string(), dest.string()); }),
              "Source profile does not have ArkAPI plugins directory, skipping plugin copy\n");
    EXPECT_TRUE(s.ok());

    spit(source / "ShooterGame/Binaries/Win64/ArkApi/Plugins/P/config.json", "{}");
    {
        // The forced code lasts only to the end of this block, so the same copy can succeed right
        // after it.
        const ScopedEnv code("VAM_FAKE_ROBOCOPY_EXIT", "16");
        EXPECT_EQ(
            copy_arkapi_plugins(source.string(), dest.string()).error(),
            "Failed to copy ArkAPI plugins: Robocopy failed with exit code 16. This may indicate file access "
            "issues or insufficient permissions.");
    }
    ASSERT_TRUE(copy_arkapi_plugins(source.string(), dest.string()).ok());
    EXPECT_EQ(slurp(dest / "ShooterGame/Binaries/Win64/ArkApi/Plugins/P/config.json"), "{}");
}

TEST_F(CopyTest, DefaultsNeverRewriteAnExistingFileAndPasswordsDiffer) {
    const fs::path folder = dir.path() / "staging";
    ASSERT_TRUE(create_default_staging_inis(folder).ok());
    // The text is kept because its password cannot be predicted. The second call must leave it
    // alone, or an installation would lose the password it already has.
    const std::string first = slurp(folder / "GameUserSettings.ini");
    spit(folder / "Game.ini", "mine");
    Status s;
    // No output means that neither file was created again.
    EXPECT_EQ(stdout_of([&] { s = create_default_staging_inis(folder); }), "");
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(slurp(folder / "GameUserSettings.ini"), first);
    EXPECT_EQ(slurp(folder / "Game.ini"), "mine");
    EXPECT_NE(new_admin_password(), new_admin_password());
    // The length pins the default text: any edit to it, even of a line ending, has to change this
    // number too.
    EXPECT_EQ(default_staged_game_ini().size(), 113u);
}

}  // namespace
}  // namespace vam::test
