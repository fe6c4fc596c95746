#pragma once
// The Discord bot's tables: the one row of bot settings and the per-control panel permissions.
#include <string_view>

#include "database/sqlite.hpp"

namespace vam::database {

struct DiscordButtonSeed {
    std::string_view button_id;
    std::string_view label;
};
// The panel's controls, in seeding order.
const std::vector<DiscordButtonSeed>& default_discord_buttons();

// Creates `discord_settings`, adds its later columns, rebuilds a legacy table that still has
// `guild_id`, inserts the settings row into an empty table and creates the update trigger.
Status init_discord_settings_table(Connection& conn);
// Creates `discord_button_permissions`, inserts missing controls and creates the update trigger.
Status init_discord_button_permissions_table(Connection& conn);

}  // namespace vam::database
