#include "database/discord_permission_memo.hpp"

#include "database/change_stamps.hpp"
#include "database/discord.hpp"

namespace vam::database {

DiscordGateRows read_discord_gate_rows(Connection& conn, DiscordPermissionMemo& memo,
                                       std::string_view button_id) {
    // The stamps before the rows: a write between the two leaves the rows newer than the stamps,
    // and the next click reads them again.
    auto settings_stamp = read_change_stamp(conn, "discord_settings");
    auto buttons_stamp =
        settings_stamp.ok() ? read_change_stamp(conn, "discord_button_permissions") : settings_stamp;
    if (!buttons_stamp.ok()) {
        memo = {};
        return DiscordGateRows(err(buttons_stamp.error()));
    }
    // A table without its stamp is read at every click.
    const bool stamped = *settings_stamp && *buttons_stamp;
    if (!stamped || !memo.read || memo.settings_stamp != *settings_stamp) {
        memo.global = load_discord_allowed_role_id(conn);
        memo.settings_stamp = *settings_stamp;
    }
    if (!stamped || !memo.read || memo.buttons_stamp != *buttons_stamp) {
        memo.rows.clear();
        memo.buttons_stamp = *buttons_stamp;
    }
    memo.read = stamped;
    auto row = memo.rows.find(button_id);
    if (row == memo.rows.end())
        row =
            memo.rows.emplace(std::string(button_id), find_discord_button_permission(conn, button_id)).first;
    return {row->second, memo.global};
}

}  // namespace vam::database
