// The staged INI files of an installation: default creation, conversion to UTF-8 on read, the read
// cache, the clean-up, locked edits, the staging copy and the time-stamped backups.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <ctime>

#include "../support/config_test_support.hpp"
#include "utils/atomic_write.hpp"
#include "utils/ini_file.hpp"
#include "utils/install_paths.hpp"

namespace vam::test {
namespace {

namespace fs = std::filesystem;
using namespace vam::utils;
using ::testing::HasSubstr;

class StagedIni : public ::testing::Test {
  protected:
    TempDir dir;
    std::string install = dir.str();
    fs::path staging = dir / "ShooterGame/Saved/Config/WindowsServer/staging_configs";
    fs::path gus = staging / "GameUserSettings.ini";
    fs::path game = staging / "Game.ini";

    // An installation: the game's folder is there, nothing below it yet.
    void SetUp() override { fs::create_directories(dir / "ShooterGame"); }

    // Writes a staged file with a last-write time of its own: the read cache goes by that time,
    // which two quick writes can share.
    void put(const fs::path& p, const std::string& bytes) {
        spit(p, bytes);
        static auto stamp = fs::file_time_type::clock::now() - std::chrono::hours(1);
        stamp += std::chrono::seconds(1);
        fs::last_write_time(p, stamp);
    }

    static std::vector<std::string> names(const IniFile& f) {
        std::vector<std::string> out;
        for (const auto& s : f.sections) out.push_back(s.name);
        return out;
    }
};

TEST_F(StagedIni, MissingFilesAreCreatedWithDefaults) {
    auto f = read_ini_file(install, false);
    ASSERT_TRUE(f.ok()) << f.error();
    EXPECT_EQ(names(*f), (std::vector<std::string>{"SessionSettings", "ServerSettings", "MessageOfTheDay"}));
    ASSERT_EQ(f->sections[1].settings.size(), 2u);
    EXPECT_EQ(f->sections[1].settings[0].first, "ServerAdminPassword");
    EXPECT_EQ(f->sections[1].settings[1],
              (std::pair<std::string, std::vector<std::string>>{"RCONEnabled", {"True"}}));
    EXPECT_EQ(f->content, slurp(gus));
    EXPECT_FALSE(fs::exists(staging / "GameUserSettings.ini.bak"));

    auto g = read_ini_file(install, true);
    ASSERT_TRUE(g.ok()) << g.error();
    EXPECT_EQ(names(*g), (std::vector<std::string>{"/Script/ShooterGame.ShooterGameMode", "ServerSettings"}));

    // An existing empty file is no missing file.
    put(game, "");
    g = read_ini_file(install, true);
    ASSERT_TRUE(g.ok()) << g.error();
    EXPECT_EQ(g->content, "");
    EXPECT_TRUE(g->sections.empty());
}

TEST_F(StagedIni, OtherEncodingsAreConvertedOnDisk) {
    struct Case {
        std::string bytes;
        std::string text;
        const char* stderr_part;
    } cases[] = {
        {"[S]\nName=Caf\xE9\n", "[S]\nName=Caf\xC3\xA9\n",
         "\xE2\x84\xB9\xEF\xB8\x8F  Converting Game.ini from Windows-1252 to UTF-8\n"},
        {std::string("\xFF\xFE[\0S\0]\0\n\0A\0=\0\xE9\0", 16), "[S]\nA=\xC3\xA9",
         "Converting Game.ini from Windows-1252"},
        {"\xEF\xBB\xBF[S]\nA=\xFF", "[S]\nA=\xEF\xBF\xBD",
         "Some characters in Game.ini couldn't be decoded perfectly\n"},
    };
    for (const auto& c : cases) {
        put(game, c.bytes);
        ::testing::internal::CaptureStderr();
        auto f = read_ini_file(install, true);
        const auto err = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(f.ok()) << f.error();
        EXPECT_EQ(f->content, c.text);
        EXPECT_EQ(slurp(game), c.text);
        EXPECT_EQ(slurp(staging / "Game.ini.bak"), c.bytes);
        EXPECT_THAT(err, HasSubstr(c.stderr_part));
        EXPECT_EQ(f->sections.at(0).name, "S");
    }
    // A converted text that fails the content check is not written: the file keeps its bytes.
    put(game, "[S]\n=\xE9");
    auto f = read_ini_file(install, true);
    ASSERT_FALSE(f.ok());
    EXPECT_EQ(
        f.error(),
        "Failed to convert Game.ini file to UTF-8: Content validation failed: Empty key at line 2 - original "
        "unchanged");
    EXPECT_EQ(slurp(game), "[S]\n=\xE9");
}

// A UTF-8 file is only read: its mark is left out of the view, not out of the file.
TEST_F(StagedIni, AByteOrderMarkIsDroppedFromTheViewOnly) {
    const std::string bytes = "\xEF\xBB\xBF[S]\r\nA=1\r\n";
    put(game, bytes);
    ::testing::internal::CaptureStderr();
    auto f = read_ini_file(install, true);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(f.ok()) << f.error();
    EXPECT_EQ(f->content, "[S]\r\nA=1\r\n");
    EXPECT_EQ(names(*f), std::vector<std::string>{"S"});
    EXPECT_EQ(slurp(game), bytes);
    EXPECT_FALSE(fs::exists(staging / "Game.ini.bak"));
    // An edit afterwards writes the file back in its own form.
    ASSERT_TRUE(update_ini_settings_locked(install, true, {{"S", "A", "2"}}).ok());
    EXPECT_EQ(slurp(game), "\xEF\xBB\xBF[S]\r\nA=2\r\n");
}

// The pages read a profile that is still being made while its files are copied in: a copy that
// lands while the default is being written is the file kept, and the one read.
TEST_F(StagedIni, ACopyThatLandsWhileTheDefaultIsWrittenIsKept) {
    using atomic_write_testing::Fault;
    using atomic_write_testing::Step;
    const std::string copied = "[/script/shootergame.shootergamemode]\r\nMarker=alpha\r\n";
    {
        atomic_write_testing::ScopedHooks hooks([&](Step s) -> std::optional<Fault> {
            if (s == Step::SyncTemp && !fs::exists(game)) spit(game, copied);
            return std::nullopt;
        });
        auto f = read_ini_file(install, true);
        ASSERT_TRUE(f.ok()) << f.error();
        EXPECT_EQ(f->content, copied);
    }
    EXPECT_EQ(slurp(game), copied);
    EXPECT_FALSE(fs::exists(staging / "Game.ini.new"));
}

TEST_F(StagedIni, CacheFollowsTheLastWriteTime) {
    spit(game, "[S]\nA=1");
    ASSERT_EQ(read_ini_file(install, true)->content, "[S]\nA=1");
    const auto stamp = fs::last_write_time(game);
    spit(game, "[S]\nA=2");
    fs::last_write_time(game, stamp);
    EXPECT_EQ(read_ini_file(install, true)->content, "[S]\nA=1");  // unchanged time and size: the cached view
    spit(game, "[S]\nA=22");
    fs::last_write_time(game, stamp);
    EXPECT_EQ(read_ini_file(install, true)->content, "[S]\nA=22");  // the same time, another size
    spit(game, "[S]\nA=2");
    fs::last_write_time(game, stamp + std::chrono::seconds(2));
    EXPECT_EQ(read_ini_file(install, true)->content, "[S]\nA=2");
    // An edit forgets the cached view even when the time would not tell.
    ASSERT_TRUE(update_ini_settings_locked(install, true, {{"S", "A", "3"}}).ok());
    fs::last_write_time(game, stamp + std::chrono::seconds(2));
    EXPECT_EQ(read_ini_file(install, true)->content, "[S]\nA=3");
}

TEST_F(StagedIni, CleanUpRemovesForeignSections) {
    const std::string text =
        "[SessionSettings]\nSessionName=X\n\n[/Script/"
        "Engine.GameSession]\nMaxPlayers=70\n\n[ServerSettings]\nA=1\n"
        "[Startup]\nB=2\n";
    spit(gus, text);
    auto removed = clean_gameusersettings_sections(install);
    ASSERT_TRUE(removed.ok()) << removed.error();
    EXPECT_EQ(*removed, (std::vector<std::string>{"Startup", "/Script/Engine.GameSession"}));
    EXPECT_EQ(slurp(gus), "[SessionSettings]\nSessionName=X\n\n[ServerSettings]\nA=1\n");
    EXPECT_EQ(slurp(staging / "GameUserSettings.ini.bak"), text);

    fs::remove(staging / "GameUserSettings.ini.bak");
    removed = clean_gameusersettings_sections(install);
    ASSERT_TRUE(removed.ok());
    EXPECT_TRUE(removed->empty());
    EXPECT_FALSE(fs::exists(staging / "GameUserSettings.ini.bak"));  // nothing to clean: not written
}

// An edit writes "key=value" lines, so a line break in a section, key or value would write lines
// of its own (a second ServerAdminPassword=, say); such edits are refused and change nothing.
TEST_F(StagedIni, LineBreaksInEditsAreRefused) {
    struct Case {
        IniUpdate update;
        const char* error;
    } cases[] = {
        {{"ServerSettings", "MaxPlayers", "1\nServerAdminPassword=evil"},
         "Invalid INI setting: the value contains a line break"},
        {{"ServerSettings", "A\rB", "1"}, "Invalid INI setting: the key contains a line break"},
        {{"S]\n[ServerSettings", "A", "1"}, "Invalid INI setting: the section contains a line break"},
    };
    for (const auto& c : cases) {
        auto r = update_ini_settings_locked(install, false, {{"ServerSettings", "Ok", "1"}, c.update});
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), c.error);
        EXPECT_FALSE(fs::exists(staging));  // not even the default file was made
    }
    spit(gus, "[ServerSettings]\nServerAdminPassword=pw");
    EXPECT_FALSE(update_ini_settings_locked(install, false, {{"ServerSettings", "X", "a\r\nb"}}).ok());
    EXPECT_EQ(slurp(gus), "[ServerSettings]\nServerAdminPassword=pw");
}

TEST_F(StagedIni, StagingCopyIntoTheFolderTheGameReads) {
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(copy_staging_to_active(install).ok());
    const auto out = ::testing::internal::GetCapturedStdout();
    EXPECT_THAT(out, HasSubstr("\xE2\x9C\x93 Copied GameUserSettings.ini from staging to active location\n"));
    EXPECT_THAT(out, HasSubstr("\xE2\x9C\x93 Copied Game.ini from staging to active location\n"));
    EXPECT_EQ(slurp(active_ini_path(install, false)), slurp(gus));
    EXPECT_EQ(slurp(active_ini_path(install, true)), default_ini_content(true));

    spit(game, "[S]\nA=2");
    ASSERT_TRUE(copy_staging_to_active(install).ok());
    EXPECT_EQ(slurp(active_ini_path(install, true)), "[S]\nA=2");

    // A destination that cannot be replaced stops the copy with the file's name.
    fs::remove(active_ini_path(install, false));
    fs::create_directories(active_ini_path(install, false) / "x");
    auto r = copy_staging_to_active(install);
    ASSERT_FALSE(r.ok());
    EXPECT_THAT(r.error(),
                ::testing::StartsWith("Failed to copy GameUserSettings.ini from staging to active: "));
}

TEST_F(StagedIni, BackupsAreTimeStampedInUtcAndNeverOverwritten) {
    auto missing = backup_ini_file(install, false);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "GameUserSettings.ini file not found");
    EXPECT_FALSE(fs::exists(staging));

    spit(gus, "[S]\nA=1");
    const std::time_t before = std::time(nullptr);
    auto first = backup_ini_file(install, false);
    spit(gus, "[S]\nA=2");
    auto second = backup_ini_file(install, false);
    // time() reads the coarse clock, which can be a tick behind the one the stamp was read from.
    const std::time_t after = std::time(nullptr) + 1;
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_NE(*first, *second);
    EXPECT_EQ(slurp(*first), "[S]\nA=1");
    EXPECT_EQ(slurp(*second), "[S]\nA=2");
    EXPECT_EQ(fs::path(*first).parent_path(), staging);

    const std::string name = fs::path(*first).filename().string();
    bool stamp_matches = false;
    for (std::time_t t = before; t <= after; ++t) {
        char buf[32];
        std::strftime(buf, sizeof buf, "%Y%m%d_%H%M%S", std::gmtime(&t));
        stamp_matches = stamp_matches || name == std::string("GameUserSettings.ini.backup.") + buf;
    }
    EXPECT_TRUE(stamp_matches) << name;
}

// A folder without the game's folder is no installation: the read fails at the step that would
// make its default file, and makes nothing.
TEST(IniReads, AFolderThatHoldsNoInstallationIsRefusedUntouched) {
    TempDir plain;
    auto read = read_ini_file(plain.str(), false);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(),
              "Failed to create default GameUserSettings.ini file: Not a server installation (no "
              "ShooterGame folder): " +
                  plain.str());
    EXPECT_TRUE(fs::is_empty(plain.path()));
    EXPECT_EQ(
        read_ini_file(plain.str() + "/gone", true).error(),
        "Failed to create default Game.ini file: Install path does not exist: " + plain.str() + "/gone");
}

// A disk that fills during the copy: the error is answered and no cut copy is left under a backup
// name. The child runs under a file-size limit (the full disk of an unprivileged test), with the
// signal of that limit ignored so the write fails as it would on a full disk.
TEST_F(StagedIni, ABackupThatRunsOutOfRoomLeavesNoPartialCopy) {
    spit(gus, "[S]\nA=" + std::string(256 * 1024, 'x'));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64 * 1024, 64 * 1024};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
        auto r = backup_ini_file(install, false);
        ::_exit(r.ok() ? 0 : (r.error().rfind("Failed to create backup: ", 0) == 0 ? 1 : 2));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    for (const auto& e : fs::directory_iterator(staging))
        EXPECT_EQ(e.path().filename().string().find(".backup."), std::string::npos) << e.path();
}

}  // namespace
}  // namespace vam::test
