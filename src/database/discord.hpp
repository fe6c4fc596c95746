#pragma once
// The Discord bot's tables: the one row of bot settings and the per-control panel permissions.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/sqlite.hpp"
#include "model/alert_discord_player_backup_requests.hpp"
#include "model/discord.hpp"

namespace vam::database {

struct DiscordButtonSeed {
    std::string_view button_id;
    std::string_view label;
};
// The panel's controls, in seeding order.
const std::vector<DiscordButtonSeed>& default_discord_buttons();

// Creates `discord_settings`, adds its later columns, rebuilds a legacy table that still has
// `guild_id`, inserts the settings row into an empty table and creates the update trigger and the
// table's change stamp.
Status init_discord_settings_table(Connection& conn);
// Creates `discord_button_permissions`, inserts missing controls and creates the update trigger and
// the table's change stamp.
Status init_discord_button_permissions_table(Connection& conn);

// The settings row (the one with the smallest id), its token opened from the secret store. A panel
// column holding NULL or a value of another type reads as its default (interval 30, mode "channel",
// the switches as seeded); any other unreadable column fails the read. No row: "Query returned no
// rows".
Result<DiscordSettings> load_discord_settings(Connection& conn);
// The settings row's global role list alone, the token left sealed (see load_discord_settings).
Result<std::optional<std::string>> load_discord_allowed_role_id(Connection& conn);
// Writes the fourteen settable columns of the settings row exactly as given, the token sealed; the
// panel message id, id and creation time stay. No row: nothing changes and nothing fails.
Status update_discord_settings(Connection& conn, const UpdateDiscordSettingsRequest& request);
// Sets (or, given none, clears) the settings row's panel message id.
Status store_panel_message_id(Connection& conn, const std::optional<std::string>& message_id);
// Every control's row, ordered by id; the first row that cannot be read fails the list.
Result<std::vector<DiscordButtonPermission>> list_discord_button_permissions(Connection& conn);
// One control's row by its button id; none when the table holds no such row.
Result<std::optional<DiscordButtonPermission>> find_discord_button_permission(Connection& conn,
                                                                              std::string_view button_id);
// Writes `enabled` and both lists of the row named by `button_id` exactly as given (none: NULL); a
// button id that names no row changes nothing and does not fail.
Status update_discord_button_permission(Connection& conn, const UpdateButtonPermissionRequest& request);

// The reading state of one comma-separated id list ("123, 456"): what is left of the text.
struct DiscordIdListReader {
    explicit DiscordIdListReader(std::string_view text) : rest(text) {}
    std::string_view rest;
    bool done = false;
};
// The next piece of the list that, trimmed of Unicode white space, is a Discord id (see
// parse_discord_id); other pieces are skipped. None at the end of the list.
std::optional<std::uint64_t> next_allowed_role_id(DiscordIdListReader& reader);
// Every id of a list in its order, duplicates kept; NULL and empty texts are empty lists.
std::vector<std::uint64_t> read_discord_id_list(const std::optional<std::string>& text);

}  // namespace vam::database
