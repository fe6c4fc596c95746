#pragma once
// What the update installation works on: the installed files, the build's signing key, the time
// limits of the transfers and the restart that follows. The program registers none of it and
// gets its own executable, key and limits; a test registers its own installation and restart.
#include <functional>
#include <optional>
#include <string>

#include "ipc/command.hpp"
#include "shell/updater/updater.hpp"

namespace vam::commands::updater_commands {

struct UpdateInstallation {
    std::optional<shell::updater::InstallTargets> targets;
    std::optional<std::string> pubkey;
    shell::updater::UpdaterLimits limits;
    std::function<awaitable<Status>(ipc::AppHandle)> restart;
};

// The installed executable and the window module beside it.
Result<shell::updater::InstallTargets> running_install_targets();

// The ".old" files an earlier update left beside this installation; run once at start-up.
void remove_files_replaced_by_update();

// The fetch of the updater over the shared client's rules: HTTPS only (plain HTTP to this
// machine aside), the request's time limits and size cap.
shell::updater::Fetch https_update_fetch();

}  // namespace vam::commands::updater_commands
