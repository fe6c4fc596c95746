// The saved server logs: which files count as backups, and the retention's exact edge.
#include <gtest/gtest.h>

#include "../support/temp_dir.hpp"
#include "commands/server_management/log_backup.hpp"
#include "utils/install_paths.hpp"

namespace vam::commands::server_management {
namespace {

namespace fs = std::filesystem;
using vam::testing::TempDir;

TEST(ServerLogBackup, CleanupDeletesOnlyOldBackupsByName) {
    TempDir dir("logs");
    const auto now = fs::file_time_type::clock::now();
    const auto cutoff = now - std::chrono::hours(24 * kLogBackupRetentionDays);
    struct Case {
        const char* name;
        fs::file_time_type written;
        bool kept;
    } cases[] = {
        {"ShooterGame_2025-01-01_000000.log", cutoff - std::chrono::hours(1), false},
        {"ShooterGame_notes.log", cutoff - std::chrono::hours(1), false},
        {"ShooterGame_exact.log", cutoff, true},
        {"ShooterGame_one_tick.log", cutoff - fs::file_time_type::duration(1), false},
        {"ShooterGame_new.log", now, true},
        {"ShooterGame.log.old", cutoff - std::chrono::hours(1), true},
        {"ShooterGame_2025-01-01_000000.txt", cutoff - std::chrono::hours(1), true},
        {"ShooterGame.log", cutoff - std::chrono::hours(1), true},
    };
    for (const auto& c : cases) {
        vam::testing::write_file(dir / c.name, "x");
        fs::last_write_time(dir / c.name, c.written);
    }
    ASSERT_TRUE(cleanup_old_log_backups(dir.path(), kLogBackupRetentionDays, now).ok());
    for (const auto& c : cases) EXPECT_EQ(fs::exists(dir / c.name), c.kept) << c.name;
    EXPECT_EQ(cleanup_old_log_backups(dir / "absent", 14).error().rfind("Failed to read logs directory: ", 0),
              0u);
}

TEST(ServerLogBackup, SavesTheLogWithItsTimeAndClearsIt) {
    TempDir install("install");
    const auto logs = utils::logs_dir(install.path());
    // First start of a new installation: nothing is created.
    backup_server_log(install.path().string(), "A", "u");
    EXPECT_FALSE(fs::exists(logs));

    vam::testing::write_file(logs / "ShooterGame.log", "previous run");
    const auto written = fs::file_time_type::clock::now() - std::chrono::hours(3);
    fs::last_write_time(logs / "ShooterGame.log", written);
    backup_server_log(install.path().string(), "A", "u");
    EXPECT_FALSE(fs::exists(logs / "ShooterGame.log"));
    std::vector<fs::path> saved;
    for (const auto& e : fs::directory_iterator(logs)) saved.push_back(e.path());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(fs::last_write_time(saved[0]), written);
    EXPECT_EQ(saved[0].extension(), ".log");
}

}  // namespace
}  // namespace vam::commands::server_management
