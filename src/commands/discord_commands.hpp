#pragma once
// The Discord bot's commands of the settings page: read and change the bot's settings row and try
// them with a test message. They never start, stop or restart the bot. The bot token is a secret:
// the pages get it clear, the database keeps it sealed and no log line carries it.
#include "database/db_conn.hpp"
#include "ipc/command.hpp"
#include "model/alert_discord_player_backup_requests.hpp"
#include "model/discord.hpp"

namespace vam::commands::discord_commands {

using Db = ipc::State<DbConn>;

// The message the test posts.
inline constexpr std::string_view kTestMessage =
    "Kestrav's ARK: Reridore Ascended\u2122 Server Manager: Discord integration test \u2705";

awaitable<Result<DiscordSettings>> get_discord_settings(Db db);
// Writes all fourteen settings exactly as sent (an absent token erases the stored one) and returns
// the row as stored afterwards.
awaitable<Result<DiscordSettings>> set_discord_settings(Db db, UpdateDiscordSettingsRequest settings);
// Posts the test message to the channel, or to the forum thread in forum-thread mode, with a client
// of its own, so it works whether or not the bot runs. The database is not held while Discord is asked.
awaitable<Status> send_discord_test_embed(Db db);

}  // namespace vam::commands::discord_commands
