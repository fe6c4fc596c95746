#pragma once
// The settings a page sends to `set_discord_settings` for a bot that keeps its panel in channel 123,
// with the given fields replaced.
#include "model/json.hpp"

namespace vam::testing {

inline Json discord_bot_settings(const Json& overrides = Json::object()) {
    Json s = {{"enabled", true},
              {"bot_token", "tok-bot-5f2"},
              {"channel_id", "123"},
              {"allowed_role_id", nullptr},
              {"use_slash_commands", false},
              {"panel_update_interval_secs", 30},
              {"panel_nickname", " EU #1 "},
              {"sticky_panel", false},
              {"show_eos_status", false},
              {"panel_mode", "channel"},
              {"forum_thread_id", nullptr},
              {"show_uptime", false},
              {"show_player_count", false},
              {"show_server_version", false}};
    for (auto& [k, v] : overrides.items()) s[k] = v;
    return s;
}

}  // namespace vam::testing
