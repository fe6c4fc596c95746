#pragma once
// The commands of steamcmd_commands.
#include "commands/steamcmd_commands/app_cache.hpp"
#include "commands/steamcmd_commands/bootstrap.hpp"
#include "commands/steamcmd_commands/cache_info.hpp"
#include "commands/steamcmd_commands/installation_status.hpp"
#include "services/server_status_service.hpp"

namespace vam::commands::steamcmd_commands {

awaitable<Status> clear_steamcmd_app_cache(std::string cache_directory);
awaitable<Status> download_steamcmd(std::string cache_directory, ipc::State<MarkerManager> markers,
                                    ipc::State<DbConn> db, ipc::AppHandle app);
awaitable<Result<bool>> is_steamcmd_installed(std::string cache_directory);
awaitable<Result<SteamCmdInstallStatus>> get_steamcmd_install_status(std::string cache_directory,
                                                                     ipc::State<MarkerManager> markers);
awaitable<Status> update_steamcmd(std::string cache_directory, ipc::State<DbConn> db);
awaitable<Result<bool>> check_steamcmd_update_needed(std::string cache_directory);
awaitable<Result<SteamCmdInfo>> get_steamcmd_info(std::string cache_directory);
awaitable<Result<ServerCacheInfo>> get_server_cache_info(std::string cache_directory);
awaitable<Result<bool>> check_server_cache_update_needed(std::string cache_directory);
awaitable<Result<std::string>> show_folder_dialog(std::string title, std::string default_path,
                                                  ipc::State<shell::WindowShell> shell);
awaitable<Result<InstallationStatus>> check_server_installation_status(std::string install_path);
awaitable<Result<std::vector<ProfileInstallationResult>>> batch_check_installation_status(
    std::vector<ProfileInstallationCheck> profiles);
awaitable<Status> install_ark_server(std::string cache_directory, std::string install_path,
                                     ipc::State<DbConn> db, ipc::AppHandle app);
awaitable<Status> verify_server_files(std::string profile_uuid, ipc::State<DbConn> state,
                                      ipc::State<ServerStatusService> status_service, ipc::AppHandle app);

}  // namespace vam::commands::steamcmd_commands
