#pragma once
// The alert tables: per-profile webhook settings, the message template of each alert type, and the
// one row of Discord appearance settings. Every operation runs on a connection the caller lends
// and holds; none of them logs.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/sqlite.hpp"
#include "model/alert_discord_player_backup_requests.hpp"
#include "model/record.hpp"

namespace vam::database {

struct AlertMessageSeed {
    std::string_view alert_type;
    std::string_view title;
    std::string_view message;
};
// The built-in texts of each alert type, in seeding order.
const std::vector<AlertMessageSeed>& default_alert_messages();

// Creates the three tables, adds their later columns, seeds the alert types and the appearance row.
Status init_alert_tables(Connection& conn);

// One `alert_settings` row: the stored request plus what the database assigned. Webhook addresses
// and the key are secrets: sealed at rest by the secret store, clear here; nothing here logs them.
struct AlertSettings : CreateAlertSettingsRequest {
    std::int64_t id = 0;
    std::string created_at;
    std::string updated_at;
    bool operator==(const AlertSettings&) const = default;
};

// One `alert_messages` row.
struct AlertMessage {
    std::int64_t id = 0;
    std::string alert_type;
    std::string title;
    std::string message;
    std::string created_at;
    std::string updated_at;
    bool operator==(const AlertMessage&) const = default;
};

// Row 1 of `discord_appearance_settings`: the 25 settable columns plus id and times. Its query and
// its JSON object list id first, then the settable columns, then the times.
struct DiscordAppearanceSettings : UpdateDiscordAppearanceRequest {
    std::int64_t id = 1;
    std::string created_at;
    std::string updated_at;
    bool operator==(const DiscordAppearanceSettings&) const = default;
};

// ---- Reads. A missing single row is the error "Query returned no rows" where a row is required.
Result<AlertMessage> get_alert_message_by_id(Connection& conn, std::int64_t id);
// Exact, case-sensitive match; none when no row has the type.
Result<std::optional<AlertMessage>> get_alert_message_by_type(Connection& conn, std::string_view alert_type);
// Every row, ordered by alert type.
Result<std::vector<AlertMessage>> list_alert_messages(Connection& conn);
Result<std::optional<AlertSettings>> get_alert_settings(Connection& conn, std::string_view profile_uuid);
Result<DiscordAppearanceSettings> load_discord_appearance_settings(Connection& conn);
// One row of the appearance query (its 28 columns in field order).
Result<DiscordAppearanceSettings> map_discord_appearance_row(const Statement& st);
// The uuid of the profile whose server carries this tracking id; none when no profile has it.
Result<std::optional<std::string>> find_profile_uuid_by_tracking_id(Connection& conn,
                                                                    std::string_view tracking_id);

// ---- Writes. Values are stored as given (secrets sealed): no trimming, no checks; empty texts stay
// empty.
// The new row as read back by its row id.
Result<AlertSettings> insert_alert_settings(Connection& conn, const CreateAlertSettingsRequest& request);
// Replaces the six stored values; the row as read back ("Query returned no rows" when none).
Result<AlertSettings> update_alert_settings(Connection& conn, std::string_view profile_uuid,
                                            const UpdateAlertSettingsRequest& request);
Status delete_alert_settings(Connection& conn, std::string_view profile_uuid);
// INSERT OR REPLACE: an existing row of the type gives way to a new row with a new id.
Result<AlertMessage> replace_alert_message(Connection& conn, const CreateAlertMessageRequest& request);
Result<AlertMessage> update_alert_message(Connection& conn, std::int64_t id,
                                          const UpdateAlertMessageRequest& request);
Status delete_alert_message(Connection& conn, std::int64_t id);
// Writes all 25 settable columns of row 1; the row as read back.
Result<DiscordAppearanceSettings> update_discord_appearance_settings(
    Connection& conn, const UpdateDiscordAppearanceRequest& request);

}  // namespace vam::database

VAM_RECORD(vam::database::AlertSettings, "AlertSettings", VAM_FIELD(id), VAM_FIELD(profile_uuid),
           VAM_FIELD(discord_webhook_url), VAM_FIELD(ifttt_webhook_key), VAM_FIELD(ifttt_event_name),
           VAM_FIELD(make_webhook_url), VAM_FIELD(enabled), VAM_FIELD(server_prefix), VAM_FIELD(created_at),
           VAM_FIELD(updated_at));
VAM_RECORD(vam::database::AlertMessage, "AlertMessage", VAM_FIELD(id), VAM_FIELD(alert_type),
           VAM_FIELD(title), VAM_FIELD(message), VAM_FIELD(created_at), VAM_FIELD(updated_at));
VAM_RECORD(vam::database::DiscordAppearanceSettings, "DiscordAppearanceSettings", VAM_FIELD(id),
           VAM_FIELD(custom_appearance_enabled), VAM_FIELD(format_mode), VAM_FIELD(embed_settings),
           VAM_FIELD(plain_text_settings), VAM_FIELD(embed_color), VAM_FIELD(embed_author_name),
           VAM_FIELD(embed_author_url), VAM_FIELD(embed_author_icon_url), VAM_FIELD(embed_thumbnail_url),
           VAM_FIELD(embed_image_url), VAM_FIELD(embed_footer_text), VAM_FIELD(embed_footer_icon_url),
           VAM_FIELD(embed_include_timestamp), VAM_FIELD(embed_fields), VAM_FIELD(plain_text_template),
           VAM_FIELD(webhook_username), VAM_FIELD(webhook_avatar_url),
           VAM_FIELD(placeholder_game_update_active), VAM_FIELD(placeholder_game_update_none),
           VAM_FIELD(placeholder_mod_update_active), VAM_FIELD(placeholder_mod_update_none),
           VAM_FIELD(placeholder_mod_update_list_prefix), VAM_FIELD(placeholder_reason_label),
           VAM_FIELD(placeholder_update_context_startup), VAM_FIELD(placeholder_update_context_shutdown),
           VAM_FIELD(created_at), VAM_FIELD(updated_at));

#define VAM_ALERT_TABLE_RECORDS(X)  \
    X(vam::database::AlertSettings) \
    X(vam::database::AlertMessage)  \
    X(vam::database::DiscordAppearanceSettings)
VAM_ALERT_TABLE_RECORDS(VAM_RECORD_EXTERN)
