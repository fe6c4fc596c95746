#pragma once
// Whether a dedicated server is installed at a path, judged only by which files and folders exist.
#include <string>
#include <utility>
#include <vector>

#include "ipc/command.hpp"
#include "model/record.hpp"
#include "runtime/result.hpp"

namespace vam::commands::steamcmd_commands {

struct ProfileInstallationCheck {
    std::string uuid;
    std::string install_path;
};

struct InstallationStatus {
    bool is_installed = false;
    bool has_executable = false;
    bool has_server_files = false;
    std::string installation_path;
};

struct ProfileInstallationResult {
    std::string uuid;
    bool is_installed = false;
};

// (has_executable, has_server_files); never fails.
std::pair<bool, bool> check_installation_status(const std::string& install_path);

}  // namespace vam::commands::steamcmd_commands

VAM_RECORD(vam::commands::steamcmd_commands::ProfileInstallationCheck, "ProfileInstallationCheck",
           VAM_FIELD(uuid), VAM_FIELD(install_path));
VAM_RECORD(vam::commands::steamcmd_commands::InstallationStatus, "InstallationStatus",
           VAM_FIELD(is_installed), VAM_FIELD(has_executable), VAM_FIELD(has_server_files),
           VAM_FIELD(installation_path));
VAM_RECORD(vam::commands::steamcmd_commands::ProfileInstallationResult, "ProfileInstallationResult",
           VAM_FIELD(uuid), VAM_FIELD(is_installed));
