#pragma once
// The alert pages' commands: a profile's webhook settings, the message templates of the alert types,
// the Discord look, and test alerts sent at once outside the alert queue. Webhook addresses and keys
// are never written to the log.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "database/alerts.hpp"
#include "database/db_conn.hpp"
#include "ipc/command.hpp"
#include "model/alert_discord_player_backup_requests.hpp"

namespace vam::commands::alert_commands {

using Db = ipc::State<DbConn>;

[[nodiscard]] awaitable<Result<database::AlertSettings>> create_alert_settings(
    Db conn, CreateAlertSettingsRequest request);
[[nodiscard]] awaitable<Result<std::optional<database::AlertSettings>>> get_alert_settings_by_profile(
    Db db, std::string profile_uuid);
[[nodiscard]] awaitable<Result<database::AlertSettings>> update_alert_settings(
    Db db, std::string profile_uuid, UpdateAlertSettingsRequest request);
[[nodiscard]] awaitable<Status> delete_alert_settings(Db db, std::string profile_uuid);

[[nodiscard]] awaitable<Result<database::AlertMessage>> create_alert_message(
    Db db, CreateAlertMessageRequest request);
[[nodiscard]] awaitable<Result<database::AlertMessage>> update_alert_message(
    Db db, std::int64_t id, UpdateAlertMessageRequest request);
[[nodiscard]] awaitable<Status> delete_alert_message(Db db, std::int64_t id);
// Every template, whatever the profile: the templates are global.
[[nodiscard]] awaitable<Result<std::vector<database::AlertMessage>>> get_alert_messages_by_profile(
    Db db, std::string profile_uuid);
Result<Json> get_default_alert_messages();

[[nodiscard]] awaitable<Result<database::DiscordAppearanceSettings>> get_discord_appearance_settings(Db db);
[[nodiscard]] awaitable<Result<database::DiscordAppearanceSettings>> update_discord_appearance_settings(
    Db db, UpdateDiscordAppearanceRequest request);
Result<Json> get_default_discord_appearance();

[[nodiscard]] awaitable<Status> test_alert_webhook(Db db, std::string profile_uuid, std::string profile_name,
                                                   std::string alert_type);
[[nodiscard]] awaitable<Status> test_discord_appearance_webhook(Db db, std::string webhook_url,
                                                                std::string alert_type);

}  // namespace vam::commands::alert_commands
