#pragma once
// What each profile does before its server starts (delete its mods, update it), and the check
// that its update before start and its automated restart's do not both ask for an update.
// The records and helpers that other modules use are in commands/startup_settings_commands/support.hpp.
#include "commands/startup_settings_commands/support.hpp"

namespace vam::commands::startup_settings_commands {

[[nodiscard]] awaitable<Result<std::optional<database::StartupSettings>>> get_startup_settings(
    Db db, std::string profile_uuid);
// Refuses to switch "update before start" on while the profile's automated restart has its own on.
[[nodiscard]] awaitable<Status> update_startup_settings(Db db, std::string profile_uuid,
                                                        UpdateStartupSettingsRequest request);
[[nodiscard]] awaitable<Status> delete_startup_settings(Db db, std::string profile_uuid);
// `source` is "startup_settings" or "automated_restarts": the side that asks. The conflict message,
// or none.
[[nodiscard]] awaitable<Result<std::optional<std::string>>> check_update_before_start_conflict(
    Db db, std::string profile_uuid, std::string source);

}  // namespace vam::commands::startup_settings_commands
