#include "commands/profile_commands/profile_copy.hpp"

#include <cstdio>
#include <system_error>
#include <vector>

#include "database/profiles.hpp"
#include "logging/log.hpp"
#include "platform/child_process.hpp"
#include "platform/os_error.hpp"
#include "utils/atomic_write.hpp"
#include "utils/install_paths.hpp"

namespace vam::commands::profile_commands {

namespace fs = std::filesystem;

namespace {

constexpr const char* kProfileCommandsProfileCopyLog = "commands::profile_commands";

// Robocopy's codes below 8 tell what was copied or skipped; 8 and above are failures.
constexpr int kFirstFailureCode = 8;

struct RobocopyRun {
    int exit_code = 0;
    std::string stdout_text;
    std::string stderr_text;
};

Result<RobocopyRun> run_robocopy(std::vector<std::string> args) {
    platform::ChildCommand cmd("robocopy", std::move(args));
    auto out = platform::run_child(cmd);
    if (!out.ok()) return err("Failed to execute robocopy: " + out.error());
    // Only a child ended by a signal has no code; robocopy itself never ends that way.
    if (!out->exit_code) return err("Failed to execute robocopy: the process was ended by a signal");
    return RobocopyRun{*out->exit_code, std::move(out->stdout_text), std::move(out->stderr_text)};
}

const std::vector<std::string>& common_switches() {
    static const std::vector<std::string> s = {"/R:3", "/W:1", "/NP", "/NDL", "/NFL", "/NJH", "/NJS"};
    return s;
}

Status create_copy_dirs(const fs::path& dir, const char* failure) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return err(failure + platform::os_error_text(ec));
    return {};
}

}  // namespace

void print_out(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

std::string new_admin_password() {
    return database::new_tracking_id().substr(0, 16);
}

std::string default_staged_game_user_settings(std::string_view admin_password) {
    return "[SessionSettings]\nSessionName=New ARK Server\n\n[ServerSettings]\nServerAdminPassword=" +
           std::string(admin_password) +
           "\nRCONEnabled=True\n\n[MessageOfTheDay]\nDuration=20\nMessage=Welcome to our ARK server!\n";
}

std::string default_staged_game_ini() {
    return "[/Script/Engine.GameSession]\n; Game session "
           "settings\n\n[/Script/ShooterGame.ShooterGameMode]\n; "
           "Game mode settings\n";
}

Status robocopy_directory(const fs::path& source, const fs::path& destination) {
    VAM_LOG_INFO(kProfileCommandsProfileCopyLog, "[ROBOCOPY] Copying directory: {} -> {}", source.string(),
                 destination.string());
    std::vector<std::string> args = {source.string(), destination.string(), "/E", "/MT:8"};
    args.insert(args.end(), common_switches().begin(), common_switches().end());
    VAM_TRY(RobocopyRun run, run_robocopy(std::move(args)));
    if (run.exit_code < kFirstFailureCode) {
        VAM_LOG_INFO(kProfileCommandsProfileCopyLog,
                     "[ROBOCOPY] Directory copy completed successfully (exit code: {})", run.exit_code);
        return {};
    }
    VAM_LOG_ERROR(kProfileCommandsProfileCopyLog, "[ROBOCOPY] Failed with exit code {}: stdout={}, stderr={}",
                  run.exit_code, run.stdout_text, run.stderr_text);
    return err("Robocopy failed with exit code " + std::to_string(run.exit_code) +
               ". This may indicate file access issues or insufficient permissions.");
}

Status robocopy_file(const fs::path& source_file, const fs::path& destination_dir) {
    const fs::path parent = source_file.parent_path();
    if (parent.empty()) return err("Source file has no parent directory");
    const fs::path name = source_file.filename();
    if (name.empty()) return err("Source file has no file name");
    VAM_LOG_INFO(kProfileCommandsProfileCopyLog, "[ROBOCOPY] Copying file: {} -> {}", source_file.string(),
                 destination_dir.string());
    VAM_TRY_VOID(create_copy_dirs(destination_dir, "Failed to create destination directory: "));
    std::vector<std::string> args = {parent.string(), destination_dir.string(), name.string()};
    args.insert(args.end(), common_switches().begin(), common_switches().end());
    VAM_TRY(RobocopyRun run, run_robocopy(std::move(args)));
    if (run.exit_code < kFirstFailureCode) {
        VAM_LOG_INFO(kProfileCommandsProfileCopyLog,
                     "[ROBOCOPY] File copy completed successfully (exit code: {})", run.exit_code);
        return {};
    }
    VAM_LOG_ERROR(kProfileCommandsProfileCopyLog,
                  "[ROBOCOPY] File copy failed with exit code {}: stdout={}, stderr={}", run.exit_code,
                  run.stdout_text, run.stderr_text);
    return err("Robocopy failed to copy file with exit code " + std::to_string(run.exit_code));
}

Status copy_arkapi_plugins(const std::string& source_install, const std::string& destination_install) {
    const fs::path source = utils::arkapi_plugins_dir(source_install);
    const fs::path destination = utils::arkapi_plugins_dir(destination_install);
    if (!utils::metadata_readable(source)) {
        print_out("Source profile does not have ArkAPI plugins directory, skipping plugin copy\n");
        return {};
    }
    print_out("Copying ArkAPI plugins directory...\n");
    if (auto copied = robocopy_directory(source, destination); !copied.ok())
        return err("Failed to copy ArkAPI plugins: " + copied.error());
    print_out("Successfully copied ArkAPI plugins\n");
    return {};
}

Status copy_profile_config_files(const std::string& source_install, const std::string& destination_install) {
    const fs::path source_staging = utils::staging_configs_dir(source_install);
    const fs::path source_config = utils::config_dir(source_install);
    const fs::path source_win64 = utils::win64_dir(source_install);
    const fs::path dest_staging = utils::staging_configs_dir(destination_install);
    const fs::path dest_config = utils::config_dir(destination_install);
    const fs::path dest_saved = utils::join(utils::shooter_game_dir(destination_install), "Saved");
    const fs::path dest_win64 = utils::win64_dir(destination_install);

    VAM_TRY_VOID(create_copy_dirs(dest_staging, "Failed to create staging directory: "));

    struct Item {
        const char* name;
        fs::path source;
        fs::path destination_dir;
        const char* message;
    };
    const Item items[] = {
        {"CommandLineArgs.json", utils::join(source_config, "CommandLineArgs.json"), dest_config,
         "Copied CommandLineArgs.json from source profile\n"},
        {"Game.ini", utils::join(source_staging, "Game.ini"), dest_staging,
         "Copied Game.ini from source profile staging configs\n"},
        {"GameUserSettings.ini", utils::join(source_staging, "GameUserSettings.ini"), dest_staging,
         "Copied GameUserSettings.ini from source profile staging configs\n"},
        {"AllowedCheaterAccountIDs.txt", utils::allowed_cheaters_path(source_install), dest_saved,
         "Copied AllowedCheaterAccountIDs.txt from source profile\n"},
        {"PlayersJoinNoCheckList.txt", utils::join(source_win64, "PlayersJoinNoCheckList.txt"), dest_win64,
         "Copied PlayersJoinNoCheckList.txt from source profile\n"},
        {"PlayersExclusiveJoinList.txt", utils::join(source_win64, "PlayersExclusiveJoinList.txt"),
         dest_win64, "Copied PlayersExclusiveJoinList.txt from source profile\n"},
    };
    for (const auto& item : items) {
        if (!utils::metadata_readable(item.source)) continue;
        if (auto copied = robocopy_file(item.source, item.destination_dir); !copied.ok())
            return err("Failed to copy " + std::string(item.name) + ": " + copied.error());
        print_out(item.message);
    }
    if (!utils::metadata_readable(utils::join(dest_staging, "GameUserSettings.ini")))
        return create_default_staging_inis(dest_staging);
    return {};
}

Status create_default_staging_inis(const fs::path& staging_dir) {
    VAM_TRY_VOID(create_copy_dirs(staging_dir, "Failed to create staging directory: "));
    const fs::path gus = utils::join(staging_dir, "GameUserSettings.ini");
    if (!utils::metadata_readable(gus)) {
        if (auto w = utils::write_file_plain(gus, default_staged_game_user_settings(new_admin_password()));
            !w.ok())
            return err("Failed to write GameUserSettings.ini: " + w.error());
        print_out("Created default GameUserSettings.ini with secure admin password\n");
    }
    const fs::path game = utils::join(staging_dir, "Game.ini");
    if (!utils::metadata_readable(game)) {
        if (auto w = utils::write_file_plain(game, default_staged_game_ini()); !w.ok())
            return err("Failed to write Game.ini: " + w.error());
        print_out("Created default Game.ini\n");
    }
    return {};
}

}  // namespace vam::commands::profile_commands
