#pragma once
// Per-profile start-up options for the pages, and the deletion of a server's mod cache folder that
// the start path runs when a profile asks for it.
#include <filesystem>
#include <optional>
#include <string>

#include "database/db_conn.hpp"
#include "database/startup_settings.hpp"
#include "ipc/command.hpp"
#include "model/requests.hpp"

namespace vam::commands::startup_settings_commands {

using Db = ipc::State<DbConn>;

// Deletes <install>/ShooterGame/Binaries/Win64/ShooterGame with everything in it: true when it was
// deleted, false when nothing was there. Failure: "Failed to delete mod cache folder: " + cause.
Result<bool> delete_mod_cache_folder(const std::filesystem::path& install_path);

}  // namespace vam::commands::startup_settings_commands
