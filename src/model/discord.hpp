#pragma once
// The Discord bot's stored settings and per-control permissions as the pages and the bot read them,
// and the reading of the Discord ids (snowflakes) kept in them as decimal text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/record.hpp"
#include "runtime/result.hpp"

namespace vam {

// Where the control panel and the bot's messages go: the forum thread `forum_thread_id`, or the
// channel `channel_id` for every other name, stored or sent (a mode that differs from the forum's
// only in letter case among them).
enum class PanelMode { Channel, ForumThread };

// The settings row. `bot_token` is clear here; only the database holds it sealed.
struct DiscordSettings {
    std::int64_t id = 0;
    bool enabled = false;
    std::optional<std::string> bot_token;
    std::optional<std::string> channel_id;
    std::optional<std::string> allowed_role_id;  // comma-separated role ids
    bool use_slash_commands = true;
    std::optional<std::string> panel_message_id;
    std::int64_t panel_update_interval_secs = 30;
    std::optional<std::string> panel_nickname;
    bool sticky_panel = false;
    bool show_eos_status = true;
    PanelMode panel_mode = PanelMode::Channel;
    std::optional<std::string> forum_thread_id;
    bool show_uptime = false;
    bool show_player_count = true;
    bool show_server_version = false;
    std::string created_at;
    std::string updated_at;
    bool operator==(const DiscordSettings&) const = default;
};

// Who may use one control of the panel.
struct DiscordButtonPermission {
    std::int64_t id = 0;
    std::string button_id;
    std::string label;
    bool enabled = true;
    std::optional<std::string> allowed_role_ids;
    std::optional<std::string> allowed_user_ids;
    std::string created_at;
    std::string updated_at;
    bool operator==(const DiscordButtonPermission&) const = default;
};

// A Discord id written strictly: an optional single '+', then decimal digits only (no blanks), at
// most 18446744073709551615. Anything else is no id.
std::optional<std::uint64_t> parse_discord_id(std::string_view text);
// The same reading of a stored id where 0 also counts as none: no real channel, thread or message has
// the id 0.
std::optional<std::uint64_t> stored_discord_id(const std::optional<std::string>& text);

// The forum thread id, or "Forum thread ID not set" for 0 (none).
Result<std::uint64_t> forum_thread_id_or_error(std::uint64_t thread_id);

}  // namespace vam

VAM_ENUM_WITH_OTHER(vam::PanelMode, vam::PanelMode::Channel, "channel", "forum_thread");
VAM_RECORD(vam::DiscordSettings, "DiscordSettings", VAM_FIELD(id), VAM_FIELD(enabled), VAM_FIELD(bot_token),
           VAM_FIELD(channel_id), VAM_FIELD(allowed_role_id), VAM_FIELD(use_slash_commands),
           VAM_FIELD(panel_message_id), VAM_FIELD(panel_update_interval_secs), VAM_FIELD(panel_nickname),
           VAM_FIELD(sticky_panel), VAM_FIELD(show_eos_status), VAM_FIELD(panel_mode),
           VAM_FIELD(forum_thread_id), VAM_FIELD(show_uptime), VAM_FIELD(show_player_count),
           VAM_FIELD(show_server_version), VAM_FIELD(created_at), VAM_FIELD(updated_at));
VAM_RECORD(vam::DiscordButtonPermission, "DiscordButtonPermission", VAM_FIELD(id), VAM_FIELD(button_id),
           VAM_FIELD(label), VAM_FIELD(enabled), VAM_FIELD(allowed_role_ids), VAM_FIELD(allowed_user_ids),
           VAM_FIELD(created_at), VAM_FIELD(updated_at));

// The records of this file; their codecs are compiled once, in discord.cpp.
#define VAM_DISCORD_RECORDS(X) X(vam::DiscordSettings) X(vam::DiscordButtonPermission)
VAM_DISCORD_RECORDS(VAM_RECORD_EXTERN)
#define VAM_DISCORD_ENUMS(X) X(vam::PanelMode)
VAM_DISCORD_ENUMS(VAM_ENUM_EXTERN)
