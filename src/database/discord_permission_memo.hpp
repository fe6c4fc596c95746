#pragma once
// What the Discord permission gate reads, kept between clicks: the global role list and the control
// rows asked so far, under the change stamps of both tables at that read (see change_stamps.hpp).
// A click while both stamps stay reads two stamps and nothing else; any write to either table, by
// any code on any connection, renews its stamp, so the next click reads the rows again.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "database/sqlite.hpp"
#include "model/discord.hpp"

namespace vam::database {

// What the gate decides on: the control's row and the global role list. An unreadable row or list
// is its read's error, so that the gate can say why it fell back or refused.
struct DiscordGateRows {
    DiscordGateRows() = default;
    DiscordGateRows(Result<std::optional<DiscordButtonPermission>> row,
                    Result<std::optional<std::string>> global)
        : row(std::move(row)), global(std::move(global)) {}
    // A read connection that cannot be had fails both reads.
    explicit DiscordGateRows(const Err& failed) : row(failed), global(failed) {}
    Result<std::optional<DiscordButtonPermission>> row = err("no database");
    Result<std::optional<std::string>> global = err("no database");
};

struct DiscordPermissionMemo {
    std::optional<std::int64_t> settings_stamp;
    std::optional<std::int64_t> buttons_stamp;
    bool read = false;
    Result<std::optional<std::string>> global = err("not read");
    std::map<std::string, Result<std::optional<DiscordButtonPermission>>, std::less<>> rows;
};

// The rows of `button_id` as find_discord_button_permission and load_discord_allowed_role_id give
// them, from the memo while the stamps stay. A stamp that cannot be read fails both.
DiscordGateRows read_discord_gate_rows(Connection& conn, DiscordPermissionMemo& memo,
                                       std::string_view button_id);

}  // namespace vam::database
