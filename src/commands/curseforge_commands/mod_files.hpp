#pragma once
// The steps of removing a stopped server's mod folders.
#include <filesystem>
#include <string>

#include "runtime/result.hpp"
#include "services/server_status_service.hpp"

namespace vam::commands::curseforge_commands {

// The mods folder of an installation.
std::filesystem::path mods_folder(const std::string& install_path);
// Refuses unless a fresh detection finds the server Offline.
Status ensure_server_offline_for_mod_deletion(ServerStatusService& service, const std::string& tracking_id);
// Removes the folders "<id>_..." directly inside the mods folder (links as links); whether any went.
Result<bool> delete_mod_folders(const std::string& install_path, const std::string& mod_id);

}  // namespace vam::commands::curseforge_commands
