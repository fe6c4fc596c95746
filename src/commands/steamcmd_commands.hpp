/*
 * Every command here is a coroutine that a caller must await, and it reports failure through the
 * returned Status or Result. Strings and vectors are taken by value, so that the coroutine frame
 * owns them across its suspensions. The shared pieces, such as the install flag in MarkerManager
 * and the database connection, arrive as State handles. Including this header also brings in the
 * types and helpers of the four headers under steamcmd_commands.
 */
#pragma once
// SteamCMD and the servers it installs: SteamCMD's own download and update, installing, updating
// and verifying a server's files with it, the app cache and what an installation's state is.
#include "commands/steamcmd_commands/app_cache.hpp"
#include "commands/steamcmd_commands/bootstrap.hpp"
#include "commands/steamcmd_commands/cache_info.hpp"
#include "commands/steamcmd_commands/installation_status.hpp"
#include "ipc/long_work.hpp"
#include "services/server_status_service.hpp"

namespace vam::commands::steamcmd_commands {

[[nodiscard]] awaitable<Status> clear_steamcmd_app_cache(std::string cache_directory);
// One installation runs at a time: a call made while another holds the install flag in `markers`
// fails at once instead of waiting. Status events go out through `app` at the start and at the
// end.
[[nodiscard]] awaitable<Status> download_steamcmd(std::string cache_directory,
                                                  ipc::State<MarkerManager> markers, ipc::State<DbConn> db,
                                                  ipc::AppHandle app);
[[nodiscard]] awaitable<Result<bool>> is_steamcmd_installed(std::string cache_directory);
[[nodiscard]] awaitable<Result<SteamCmdInstallStatus>> get_steamcmd_install_status(
    std::string cache_directory, ipc::State<MarkerManager> markers);
// Runs SteamCMD once so that it updates itself. When the executable is missing, this does the full
// installation instead, which is why it needs the database for the download address.
[[nodiscard]] awaitable<Status> update_steamcmd(std::string cache_directory, ipc::State<DbConn> db);
// Judges by the executable's file time alone, without starting SteamCMD or using the network; a
// missing executable answers true.
[[nodiscard]] awaitable<Result<bool>> check_steamcmd_update_needed(std::string cache_directory);
[[nodiscard]] awaitable<Result<SteamCmdInfo>> get_steamcmd_info(std::string cache_directory);
[[nodiscard]] awaitable<Result<ServerCacheInfo>> get_server_cache_info(std::string cache_directory);
[[nodiscard]] awaitable<Result<bool>> check_server_cache_update_needed(std::string cache_directory);
[[nodiscard]] awaitable<Result<std::string>> show_folder_dialog(std::string title, std::string default_path,
                                                                ipc::State<shell::WindowShell> shell);
[[nodiscard]] awaitable<Result<InstallationStatus>> check_server_installation_status(
    std::string install_path);
[[nodiscard]] awaitable<Result<std::vector<ProfileInstallationResult>>> batch_check_installation_status(
    std::vector<ProfileInstallationCheck> profiles);
[[nodiscard]] awaitable<Status> install_ark_server(std::string cache_directory, std::string install_path,
                                                   ipc::State<DbConn> db, ipc::AppHandle app,
                                                   ipc::HeldWork work);
[[nodiscard]] awaitable<Status> verify_server_files(std::string profile_uuid, ipc::State<DbConn> state,
                                                    ipc::State<ServerStatusService> status_service,
                                                    ipc::AppHandle app);

}  // namespace vam::commands::steamcmd_commands
