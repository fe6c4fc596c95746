#pragma once
// Whether a dedicated server is installed at a path, judged only by which files and folders exist.
#include <string>
#include <utility>
#include <vector>

#include "ipc/command.hpp"
#include "model/requests.hpp"
#include "model/steamcmd.hpp"
#include "runtime/result.hpp"

namespace vam::commands::steamcmd_commands {

using vam::InstallationStatus;
using vam::ProfileInstallationCheck;
using vam::ProfileInstallationResult;

// (has_executable, has_server_files); never fails.
std::pair<bool, bool> check_installation_status(const std::string& install_path);

}  // namespace vam::commands::steamcmd_commands
