#pragma once
// Request records of alert settings and message templates, the Discord appearance, bot settings
// and button permissions, bans and unbans, whitelists and cosmetic whitelists, server backups and
// player profile backups. Webhook addresses, keys and the bot token pass through as sent; these
// records never log them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/discord.hpp"
#include "model/record.hpp"

namespace vam {

// Alert delivery of one profile (the profile is the command's `profileUuid`).
struct UpdateAlertSettingsRequest {
    std::optional<std::string> discord_webhook_url;
    std::optional<std::string> ifttt_webhook_key;
    std::optional<std::string> ifttt_event_name;
    std::optional<std::string> make_webhook_url;
    bool enabled = false;
    std::optional<std::string> server_prefix;
    bool operator==(const UpdateAlertSettingsRequest&) const = default;
};

// The update's fields, with the profile named first.
struct CreateAlertSettingsRequest : UpdateAlertSettingsRequest {
    std::string profile_uuid;
    bool operator==(const CreateAlertSettingsRequest&) const = default;
};

struct UpdateAlertMessageRequest {
    std::string title;
    std::string message;
    bool operator==(const UpdateAlertMessageRequest&) const = default;
};

struct CreateAlertMessageRequest : UpdateAlertMessageRequest {
    std::string alert_type;
    bool operator==(const CreateAlertMessageRequest&) const = default;
};

// `embed_settings`, `plain_text_settings` and `embed_fields` are JSON texts stored unchanged; they
// are read (model/stored_json.hpp) only when alerts are delivered.
struct UpdateDiscordAppearanceRequest {
    bool custom_appearance_enabled = false;
    std::string format_mode;
    std::optional<std::string> embed_settings;
    std::optional<std::string> plain_text_settings;
    std::optional<std::string> embed_color;
    std::optional<std::string> embed_author_name;
    std::optional<std::string> embed_author_url;
    std::optional<std::string> embed_author_icon_url;
    std::optional<std::string> embed_thumbnail_url;
    std::optional<std::string> embed_image_url;
    std::optional<std::string> embed_footer_text;
    std::optional<std::string> embed_footer_icon_url;
    bool embed_include_timestamp = false;
    std::optional<std::string> embed_fields;
    std::optional<std::string> plain_text_template;
    std::optional<std::string> webhook_username;
    std::optional<std::string> webhook_avatar_url;
    std::optional<std::string> placeholder_game_update_active;
    std::optional<std::string> placeholder_game_update_none;
    std::optional<std::string> placeholder_mod_update_active;
    std::optional<std::string> placeholder_mod_update_none;
    std::optional<std::string> placeholder_mod_update_list_prefix;
    std::optional<std::string> placeholder_reason_label;
    std::optional<std::string> placeholder_update_context_startup;
    std::optional<std::string> placeholder_update_context_shutdown;
    bool operator==(const UpdateDiscordAppearanceRequest&) const = default;
};

// The Discord bot and its control panel. Discord ids travel as strings.
struct UpdateDiscordSettingsRequest {
    bool enabled = false;
    std::optional<std::string> bot_token;
    std::optional<std::string> channel_id;
    std::optional<std::string> allowed_role_id;
    bool use_slash_commands = false;
    std::int64_t panel_update_interval_secs = 0;
    std::optional<std::string> panel_nickname;
    bool sticky_panel = false;
    bool show_eos_status = false;
    PanelMode panel_mode = PanelMode::Channel;
    std::optional<std::string> forum_thread_id;
    bool show_uptime = false;
    bool show_player_count = false;
    bool show_server_version = false;
    bool operator==(const UpdateDiscordSettingsRequest&) const = default;
};

// Who may use one button of the Discord panel.
struct UpdateButtonPermissionRequest {
    std::string button_id;
    bool enabled = false;
    std::optional<std::string> allowed_role_ids;
    std::optional<std::string> allowed_user_ids;
    bool operator==(const UpdateButtonPermissionRequest&) const = default;
};

struct BanPlayerRequest {
    std::string player_name;
    std::string eosid;
    std::optional<std::string> ban_reason;
    std::optional<std::int64_t> ban_duration;  // seconds of a timed ban
    bool is_permanent = false;
    std::vector<std::string> server_uuids;
    bool operator==(const BanPlayerRequest&) const = default;
};

// `server_uuids` is the stored ban's server list as its JSON text, matched exactly.
struct UnbanPlayerRequest {
    std::string eosid;
    std::string server_uuids;
    bool operator==(const UnbanPlayerRequest&) const = default;
};

// The four lists of a server's whitelist files.
struct WhitelistSaveRequest {
    std::vector<std::string> allowed_cheaters;
    std::vector<std::string> players_no_check_win64;
    std::vector<std::string> players_no_check_platform;
    std::vector<std::string> players_exclusive_join_win64;
    bool operator==(const WhitelistSaveRequest&) const = default;
};

// A mod to add to the cosmetic whitelist.
struct CosmeticEntry {
    std::string mod_id;
    bool enable_dynamic_download = false;
    bool allow_non_data_only = false;
    bool operator==(const CosmeticEntry&) const = default;
};

struct CreateBackupRequest {
    std::string profile_uuid;
    std::string profile_name;
    std::string install_path;
    std::optional<std::string> description;
    bool operator==(const CreateBackupRequest&) const = default;
};

struct CreatePlayerBackupRequest {
    std::string profile_uuid;
    std::string profile_name;
    std::string install_path;
    std::string player_eosid;
    std::string player_name;
    std::string backup_type;
    bool operator==(const CreatePlayerBackupRequest&) const = default;
};

struct RestorePlayerProfileRequest {
    std::int64_t backup_id = 0;
    std::string install_path;
    bool operator==(const RestorePlayerProfileRequest&) const = default;
};

}  // namespace vam

#define VAM_ALERT_SETTINGS_FIELDS                                                              \
    VAM_FIELD(discord_webhook_url), VAM_FIELD(ifttt_webhook_key), VAM_FIELD(ifttt_event_name), \
        VAM_FIELD(make_webhook_url), VAM_FIELD(enabled), VAM_FIELD(server_prefix)
VAM_RECORD(vam::CreateAlertSettingsRequest, "CreateAlertSettingsRequest", VAM_FIELD(profile_uuid),
           VAM_ALERT_SETTINGS_FIELDS);
VAM_RECORD(vam::UpdateAlertSettingsRequest, "UpdateAlertSettingsRequest", VAM_ALERT_SETTINGS_FIELDS);
#undef VAM_ALERT_SETTINGS_FIELDS

VAM_RECORD(vam::CreateAlertMessageRequest, "CreateAlertMessageRequest", VAM_FIELD(title), VAM_FIELD(message),
           VAM_FIELD(alert_type));
VAM_RECORD(vam::UpdateAlertMessageRequest, "UpdateAlertMessageRequest", VAM_FIELD(title), VAM_FIELD(message));
VAM_RECORD(vam::UpdateDiscordAppearanceRequest, "UpdateDiscordAppearanceRequest",
           VAM_FIELD(custom_appearance_enabled), VAM_FIELD(format_mode), VAM_FIELD(embed_settings),
           VAM_FIELD(plain_text_settings), VAM_FIELD(embed_color), VAM_FIELD(embed_author_name),
           VAM_FIELD(embed_author_url), VAM_FIELD(embed_author_icon_url), VAM_FIELD(embed_thumbnail_url),
           VAM_FIELD(embed_image_url), VAM_FIELD(embed_footer_text), VAM_FIELD(embed_footer_icon_url),
           VAM_FIELD(embed_include_timestamp), VAM_FIELD(embed_fields), VAM_FIELD(plain_text_template),
           VAM_FIELD(webhook_username), VAM_FIELD(webhook_avatar_url),
           VAM_FIELD(placeholder_game_update_active), VAM_FIELD(placeholder_game_update_none),
           VAM_FIELD(placeholder_mod_update_active), VAM_FIELD(placeholder_mod_update_none),
           VAM_FIELD(placeholder_mod_update_list_prefix), VAM_FIELD(placeholder_reason_label),
           VAM_FIELD(placeholder_update_context_startup), VAM_FIELD(placeholder_update_context_shutdown));
VAM_RECORD(vam::UpdateDiscordSettingsRequest, "UpdateDiscordSettingsRequest", VAM_FIELD(enabled),
           VAM_FIELD(bot_token), VAM_FIELD(channel_id), VAM_FIELD(allowed_role_id),
           VAM_FIELD(use_slash_commands), VAM_FIELD(panel_update_interval_secs), VAM_FIELD(panel_nickname),
           VAM_FIELD(sticky_panel), VAM_FIELD(show_eos_status), VAM_FIELD(panel_mode),
           VAM_FIELD(forum_thread_id), VAM_FIELD(show_uptime), VAM_FIELD(show_player_count),
           VAM_FIELD(show_server_version));
VAM_RECORD(vam::UpdateButtonPermissionRequest, "UpdateButtonPermissionRequest", VAM_FIELD(button_id),
           VAM_FIELD(enabled), VAM_FIELD(allowed_role_ids), VAM_FIELD(allowed_user_ids));
VAM_RECORD(vam::BanPlayerRequest, "BanPlayerRequest", VAM_FIELD(player_name), VAM_FIELD(eosid),
           VAM_FIELD(ban_reason), VAM_FIELD(ban_duration), VAM_FIELD(is_permanent), VAM_FIELD(server_uuids));
VAM_RECORD(vam::UnbanPlayerRequest, "UnbanPlayerRequest", VAM_FIELD(eosid), VAM_FIELD(server_uuids));
VAM_RECORD(vam::WhitelistSaveRequest, "WhitelistSaveRequest", VAM_FIELD(allowed_cheaters),
           VAM_FIELD(players_no_check_win64), VAM_FIELD(players_no_check_platform, vam::kDefault),
           VAM_FIELD(players_exclusive_join_win64, vam::kDefault));
VAM_RECORD(vam::CosmeticEntry, "CosmeticEntry", VAM_FIELD(mod_id), VAM_FIELD(enable_dynamic_download),
           VAM_FIELD(allow_non_data_only));
VAM_RECORD(vam::CreateBackupRequest, "CreateBackupRequest", VAM_FIELD(profile_uuid), VAM_FIELD(profile_name),
           VAM_FIELD(install_path), VAM_FIELD(description));
VAM_RECORD(vam::CreatePlayerBackupRequest, "CreatePlayerBackupRequest", VAM_FIELD(profile_uuid),
           VAM_FIELD(profile_name), VAM_FIELD(install_path), VAM_FIELD(player_eosid), VAM_FIELD(player_name),
           VAM_FIELD(backup_type));
VAM_RECORD(vam::RestorePlayerProfileRequest, "RestorePlayerProfileRequest", VAM_FIELD(backup_id),
           VAM_FIELD(install_path));

// The records of this file; their codecs are compiled once, in alert_discord_player_backup_requests.cpp.
#define VAM_ALERT_DISCORD_PLAYER_BACKUP_REQUEST_RECORDS(X) \
    X(vam::CreateAlertSettingsRequest)                     \
    X(vam::UpdateAlertSettingsRequest)                     \
    X(vam::CreateAlertMessageRequest)                      \
    X(vam::UpdateAlertMessageRequest)                      \
    X(vam::UpdateDiscordAppearanceRequest)                 \
    X(vam::UpdateDiscordSettingsRequest)                   \
    X(vam::UpdateButtonPermissionRequest)                  \
    X(vam::BanPlayerRequest)                               \
    X(vam::UnbanPlayerRequest)                             \
    X(vam::WhitelistSaveRequest)                           \
    X(vam::CosmeticEntry)                                  \
    X(vam::CreateBackupRequest)                            \
    X(vam::CreatePlayerBackupRequest)                      \
    X(vam::RestorePlayerProfileRequest)
VAM_ALERT_DISCORD_PLAYER_BACKUP_REQUEST_RECORDS(VAM_RECORD_EXTERN)
