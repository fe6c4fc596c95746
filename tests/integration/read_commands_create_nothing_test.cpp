// Reads of an installation that is not there answer without making it: no folder, no default
// file, whatever the command.
#include <gtest/gtest.h>

#include "../support/profile_test_support.hpp"

namespace vam::test {
namespace {

namespace fs = std::filesystem;

TEST(ReadCommands, AMissingInstallationStaysMissing) {
    ProfileRouter r;
    const fs::path missing = r.dir.path() / "nowhere" / "server";
    const std::vector<std::pair<std::string, Json>> reads = {
        {"read_cmdline_config", {}},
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
    };
    for (auto [name, args] : reads) {
        args["installPath"] = missing.string();
        (void)r.call(name, args);
        EXPECT_FALSE(fs::exists(missing.parent_path())) << name << " made " << missing.parent_path();
        std::error_code ec;
        fs::remove_all(missing.parent_path(), ec);
    }
}

}  // namespace
}  // namespace vam::test
