#pragma once
// A profile's choice between the broadcast and the server-chat command for the messages the
// application sends to its players: one row per profile, read, made, changed and deleted.
#include <optional>
#include <string>

#include "database/db_conn.hpp"
#include "ipc/command.hpp"
#include "model/arkapi.hpp"
#include "model/requests.hpp"

namespace vam::commands::arkapi_settings_commands {

using ipc::State;

[[nodiscard]] awaitable<Result<ArkApiSettings>> create_arkapi_settings(CreateArkApiSettingsRequest request,
                                                                       State<DbConn> db);
// Null when the profile has no row; nothing is made.
[[nodiscard]] awaitable<Result<std::optional<ArkApiSettings>>> get_arkapi_settings(std::string profile_uuid,
                                                                                   State<DbConn> db);
// The existing row, or one made with the flag off.
[[nodiscard]] awaitable<Result<ArkApiSettings>> get_or_create_arkapi_settings(std::string profile_uuid,
                                                                              State<DbConn> db);
// Fails with the no-rows text when the profile has no row.
[[nodiscard]] awaitable<Result<ArkApiSettings>> update_arkapi_settings(std::string profile_uuid,
                                                                       UpdateArkApiSettingsRequest request,
                                                                       State<DbConn> db);
[[nodiscard]] awaitable<Status> delete_arkapi_settings(std::string profile_uuid, State<DbConn> db);

}  // namespace vam::commands::arkapi_settings_commands
