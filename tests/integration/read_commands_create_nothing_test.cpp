// Reads of an installation that is not there answer without making it: no folder, no default
// file, whatever the command. The profile of the reads that take one points at the same missing
// folder, and so do the backups and cache folders.
#include <gtest/gtest.h>

#include "../support/profile_test_support.hpp"

namespace vam::test {
namespace {

namespace fs = std::filesystem;

TEST(ReadCommands, AMissingInstallationStaysMissing) {
    ProfileRouter r;
    const fs::path gone = r.dir.path() / "nowhere";
    const fs::path missing = gone / "server";
    r.run("INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES ('p1', 'Island', '" +
          missing.string() + "', '0123456789abcdef0123456789abcdef')");
    r.run(
        "INSERT INTO player_profile_backups (id, profile_uuid, player_eosid, player_name, backup_type, "
        "arkprofile_filename, backup_path, backup_size_bytes, map_name, created_at) VALUES (1, 'p1', "
        "'0002abc', 'Rex', 'manual', '0002abc.arkprofile', '" +
        (gone / "backups" / "p1.zip").string() + "', 10, 'TheIsland_WP', 1)");
    r.run("UPDATE backup_settings SET backups_directory = '" + (gone / "backups").string() + "'");
    r.run("INSERT OR REPLACE INTO settings (key, value) VALUES ('cache_directory', '" +
          (gone / "cache").string() + "')");
    // Every read that is given an installation, directly or by its profile.
    const std::vector<std::pair<std::string, Json>> reads = {
        {"read_cmdline_config", {}},
        {"build_cmdline_string", {}},
        {"build_full_server_command", {}},
        {"read_ini_files_raw", {}},
        {"read_single_ini_raw", {{"fileType", "GameUserSettings"}}},
        {"read_single_ini_raw", {{"fileType", "Game"}}},
        {"read_whitelist_data", {}},
        {"read_cosmetic_whitelist", {}},
        {"read_dynamic_config", {}},
        {"read_server_log", {}},
        {"check_run_cmd_exists", {}},
        {"get_run_cmd_content", {}},
        {"check_server_executable_exists", {}},
        {"get_server_executable_name", {}},
        {"check_server_installation_status", {}},
        {"get_profile_name_by_install_path_db", {}},
        {"check_player_profile_exists", {{"backupId", 1}}},
        {"get_server_version", {{"profileName", "Island"}}},
        {"check_local_bridge_plugin_installed", {}},
        {"get_local_bridge_config", {}},
        {"get_local_bridge_plugin_version", {}},
        {"get_rcon_config_info", {}},
        {"get_player_backup_storage_usage", {}},
        {"list_player_profile_backups", {{"playerEosid", "0002abc"}}},
        {"list_server_backups", {}},
        {"read_crashstack_file", {{"crashstackFilename", "Crash_A.crashstack"}}},
        {"get_startup_settings", {}},
        {"get_crash_events_by_profile", {}},
        {"count_game_logs_for_deletion", {}},
    };
    for (auto [name, args] : reads) {
        args["installPath"] = missing.string();
        args["profileUuid"] = "p1";
        (void)r.call(name, args);
        EXPECT_FALSE(fs::exists(gone)) << name << " made " << gone;
        std::error_code ec;
        fs::remove_all(gone, ec);
    }
}

}  // namespace
}  // namespace vam::test
