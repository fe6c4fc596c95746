#pragma once
// The Discord bot's commands of the settings page: read and change the bot's settings row and try
// them with a test message, and start, stop and watch the bot. Saving settings never starts, stops
// or restarts the bot. The bot token is a secret: the pages get it clear, the database keeps it
// sealed and no log line carries it.
#include "database/db_conn.hpp"
#include "ipc/command.hpp"
#include "model/alert_discord_player_backup_requests.hpp"
#include "model/discord.hpp"
#include "services/discord/service.hpp"

namespace vam::commands::discord_commands {

using Db = ipc::State<DbConn>;
using Bot = ipc::State<discord::DiscordBotService>;

// The message the test posts.
inline constexpr std::string_view kTestMessage =
    "Kestrav's ARK: Reridore Ascended\u2122 Server Manager: Discord integration test \u2705";

[[nodiscard]] awaitable<Result<DiscordSettings>> get_discord_settings(Db db);
// Writes all fourteen settings exactly as sent (an absent token erases the stored one) and returns
// the row as stored afterwards.
[[nodiscard]] awaitable<Result<DiscordSettings>> set_discord_settings(Db db,
                                                                      UpdateDiscordSettingsRequest settings);
// Posts the test message to the channel, or to the forum thread in forum-thread mode, with a client
// of its own, so it works whether or not the bot runs. The database is not held while Discord is asked.
[[nodiscard]] awaitable<Status> send_discord_test_embed(Db db);

// Every panel control's permission row, ordered by id.
[[nodiscard]] awaitable<Result<std::vector<DiscordButtonPermission>>> get_discord_button_permissions(Db db);
// Writes each element in turn (enabled and both lists exactly as sent, an absent list as NULL) and
// returns every row afterwards. An unknown button id changes nothing; the first failing write stops
// the rest and keeps the ones before it. The next click is judged by the new rows.
[[nodiscard]] awaitable<Result<std::vector<DiscordButtonPermission>>> update_discord_button_permissions(
    Db db, std::vector<UpdateButtonPermissionRequest> permissions);

// Starts the bot whether or not `enabled` is set (that switch is for the launch alone); success at
// once while it runs or while another start is under way.
[[nodiscard]] awaitable<Status> start_discord_service(Bot bot);
// Never fails: a gateway that does not answer the close is given up after about 10 s and the bot
// counts as stopped all the same. A stop that meets a start stops what that start made.
[[nodiscard]] awaitable<Status> stop_discord_service(Bot bot);
// The running flag alone; it does not ask the gateway whether the connection is up.
[[nodiscard]] awaitable<Result<bool>> get_discord_service_status(Bot bot);

}  // namespace vam::commands::discord_commands
