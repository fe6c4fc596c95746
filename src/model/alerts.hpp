#pragma once
// The rows of the alert tables: a profile's webhook settings, the message template of an alert
// type, and the one row of Discord appearance settings.
#include <cstdint>
#include <string>

#include "model/alert_discord_player_backup_requests.hpp"
#include "model/record.hpp"

namespace vam {

// One `alert_settings` row: the stored request plus what the database assigned. Webhook addresses
// and the key are secrets: sealed at rest by the secret store, clear here.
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

}  // namespace vam

VAM_RECORD(vam::AlertSettings, "AlertSettings", VAM_FIELD(id), VAM_FIELD(profile_uuid),
           VAM_FIELD(discord_webhook_url), VAM_FIELD(ifttt_webhook_key), VAM_FIELD(ifttt_event_name),
           VAM_FIELD(make_webhook_url), VAM_FIELD(enabled), VAM_FIELD(server_prefix), VAM_FIELD(created_at),
           VAM_FIELD(updated_at));
VAM_RECORD(vam::AlertMessage, "AlertMessage", VAM_FIELD(id), VAM_FIELD(alert_type), VAM_FIELD(title),
           VAM_FIELD(message), VAM_FIELD(created_at), VAM_FIELD(updated_at));
VAM_RECORD(vam::DiscordAppearanceSettings, "DiscordAppearanceSettings", VAM_FIELD(id),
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

// The records of this file; their codecs are compiled once, in alerts.cpp.
// clang-format off
#define VAM_ALERT_TABLE_RECORDS(X) \
    X(vam::AlertSettings) \
    X(vam::AlertMessage) \
    X(vam::DiscordAppearanceSettings)
// clang-format on
VAM_ALERT_TABLE_RECORDS(VAM_RECORD_EXTERN)
