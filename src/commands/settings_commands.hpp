#pragma once
// The settings pages' commands: the generic key/value settings, the application's folders and the
// mod-service key, the server shutdown settings, and the player profile backup settings.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "database/backup_settings.hpp"
#include "database/db_conn.hpp"
#include "database/settings.hpp"
#include "ipc/command.hpp"
#include "model/requests.hpp"

namespace vam::commands::settings_commands {

using Db = ipc::State<DbConn>;

// From the list the last call read, while no write changed the table since.
[[nodiscard]] awaitable<Result<ipc::RawJson>> get_all_app_settings(Db db, ipc::AppHandle app);
[[nodiscard]] awaitable<Result<std::optional<database::Setting>>> get_app_setting_by_key(Db db,
                                                                                         std::string key);
[[nodiscard]] awaitable<Result<database::Setting>> create_app_setting(Db db, CreateSettingRequest setting);
[[nodiscard]] awaitable<Result<database::Setting>> update_app_setting(Db db, std::string key,
                                                                      UpdateSettingRequest update);
[[nodiscard]] awaitable<Status> delete_app_setting(Db db, std::string key);
[[nodiscard]] awaitable<Result<std::string>> get_app_cache_directory(Db db);
[[nodiscard]] awaitable<Status> set_app_cache_directory(Db db, std::string path);
[[nodiscard]] awaitable<Result<std::string>> get_app_backups_directory(Db db);
[[nodiscard]] awaitable<Status> set_app_backups_directory(Db db, std::string path);
// The key's value is never written to the log.
[[nodiscard]] awaitable<Result<std::string>> get_app_curseforge_api_key(Db db);
[[nodiscard]] awaitable<Status> set_app_curseforge_api_key(Db db, std::string api_key);
Result<std::string> get_app_install_directory();

Result<database::ServerShutdownSettings> get_default_server_shutdown_settings();
[[nodiscard]] awaitable<Result<database::ServerShutdownSettings>> get_app_server_shutdown_settings(Db db);
[[nodiscard]] awaitable<Status> set_app_server_shutdown_settings(Db db,
                                                                 database::ServerShutdownSettings settings);

// Each setter writes one column of row 1 of backup_settings; a missing row is an error.
[[nodiscard]] awaitable<Status> set_player_profile_backup_enabled(Db db, bool enabled);
[[nodiscard]] awaitable<Status> set_player_profile_backup_on_connect(Db db, bool enabled);
[[nodiscard]] awaitable<Status> set_player_profile_backup_on_disconnect(Db db, bool enabled);
[[nodiscard]] awaitable<Status> set_player_profile_backup_periodic(Db db, bool enabled);
[[nodiscard]] awaitable<Status> set_player_profile_backup_interval(Db db, std::uint64_t minutes);
[[nodiscard]] awaitable<Status> set_player_profile_retention_days(Db db, std::uint32_t days);
[[nodiscard]] awaitable<Status> set_player_profile_max_backups_per_player(Db db, std::uint32_t max);
[[nodiscard]] awaitable<Status> set_player_profile_cleanup_enabled(Db db, bool enabled);
[[nodiscard]] awaitable<Result<database::BackupSettings>> get_player_profile_backup_settings(Db db);
[[nodiscard]] awaitable<Result<bool>> get_player_profile_backup_enabled(Db db);
[[nodiscard]] awaitable<Result<bool>> get_player_profile_backup_on_connect_setting(Db db);
[[nodiscard]] awaitable<Result<bool>> get_player_profile_backup_on_disconnect_setting(Db db);

}  // namespace vam::commands::settings_commands
