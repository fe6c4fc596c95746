#include "commands/steamcmd_commands.hpp"

#include <filesystem>

#include "commands/steamcmd_commands/bootstrap.hpp"
#include "logging/log.hpp"

namespace vam::commands::steamcmd_commands {

namespace fs = std::filesystem;

namespace {

// Readable metadata: a file and a folder count alike.
bool status_path_exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::status(p, ec));
}

}  // namespace

std::pair<bool, bool> check_installation_status(const std::string& install_path) {
    const fs::path root(install_path);
    const bool has_executable =
        status_path_exists(root / "ShooterGame" / "Binaries" / "Win64" / "ArkAscendedServer.exe") ||
        status_path_exists(root / "ArkAscendedServer.exe");
    const std::string manifest = std::string("appmanifest_") + kAppId + ".acf";
    const bool has_server_files = status_path_exists(root / "ShooterGame") ||
                                  status_path_exists(root / "ShooterGame" / "Saved") ||
                                  status_path_exists(root / "ShooterGame" / "Content") ||
                                  status_path_exists(root / "ShooterGame" / "Binaries") ||
                                  status_path_exists(root / "steamapps" / manifest);
    return {has_executable, has_server_files};
}

[[nodiscard]] awaitable<Result<InstallationStatus>> check_server_installation_status(
    std::string install_path) {
    VAM_LOG_DEBUG(kSteamcmdCommandsBootstrapLog, "[STEAMCMD] Checking server installation status at: {}",
                  install_path);
    InstallationStatus status;
    status.installation_path = install_path;
    if (!status_path_exists(install_path)) {
        VAM_LOG_WARN(kSteamcmdCommandsBootstrapLog, "[STEAMCMD] Install directory does not exist: {}",
                     install_path);
        co_return status;
    }
    auto [exe, files] = check_installation_status(install_path);
    status.has_executable = exe;
    status.has_server_files = files;
    status.is_installed = exe && files;
    VAM_LOG_DEBUG(kSteamcmdCommandsBootstrapLog,
                  "[STEAMCMD] Installation status for {}: installed={}, executable={}, server_files={}",
                  install_path, status.is_installed, exe, files);
    co_return status;
}

[[nodiscard]] awaitable<Result<std::vector<ProfileInstallationResult>>> batch_check_installation_status(
    std::vector<ProfileInstallationCheck> profiles) {
    VAM_LOG_DEBUG(kSteamcmdCommandsBootstrapLog,
                  "[STEAMCMD] Batch checking installation status for {} profiles", profiles.size());
    std::vector<ProfileInstallationResult> out;
    out.reserve(profiles.size());
    std::size_t installed = 0;
    for (const auto& p : profiles) {
        bool ok = false;
        if (!p.install_path.empty() && status_path_exists(p.install_path)) {
            auto [exe, files] = check_installation_status(p.install_path);
            ok = exe && files;
        }
        installed += ok;
        out.push_back({p.uuid, ok});
    }
    VAM_LOG_DEBUG(kSteamcmdCommandsBootstrapLog, "[STEAMCMD] Batch check complete: {}/{} profiles installed",
                  installed, profiles.size());
    co_return out;
}

}  // namespace vam::commands::steamcmd_commands
