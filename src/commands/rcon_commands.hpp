/*
 * Declares the console operations as coroutines that yield a Result, so a caller awaits them and
 * checks for an error before using the reply. A profile UUID picks the server in each of them, and
 * the strings are taken by value because a coroutine keeps its own copy of such parameters while
 * it is suspended. The operations that take an AppHandle can reach the logged console path of
 * support.hpp, while the diagnostics get only the database state.
 */
#pragma once
// Talks to a running server over RCON: any command, chat, the game log, the player list, saving
// the world and shutting it down.
// The records and helpers that other modules use are in commands/rcon_commands/support.hpp.
#include "commands/rcon_commands/support.hpp"

namespace vam::commands::rcon_commands {

using ipc::AppHandle;
using ipc::State;
[[nodiscard]] awaitable<Result<Json>> get_rcon_config_info(std::string profile_uuid, State<DbConn> db);
[[nodiscard]] awaitable<Result<RconCommandResult>> rcon_execute_command(std::string profile_uuid,
                                                                        std::string command, AppHandle app,
                                                                        State<DbConn> db);
[[nodiscard]] awaitable<Result<RconCommandResult>> rcon_get_chat(std::string profile_uuid, AppHandle app,
                                                                 State<DbConn> db);
[[nodiscard]] awaitable<Result<RconCommandResult>> rcon_get_game_log(std::string profile_uuid, AppHandle app,
                                                                     State<DbConn> db);
// The result type is the one player_list_from_reply builds, so callers get a parsed list here
// instead of an RconCommandResult.
[[nodiscard]] awaitable<Result<RconPlayerListResult>> rcon_list_players(std::string profile_uuid,
                                                                        AppHandle app, State<DbConn> db);
[[nodiscard]] awaitable<Result<RconCommandResult>> rcon_save_world(std::string profile_uuid, AppHandle app,
                                                                   State<DbConn> db);
[[nodiscard]] awaitable<Result<RconCommandResult>> rcon_server_chat(std::string profile_uuid,
                                                                    std::string message, AppHandle app,
                                                                    State<DbConn> db);
[[nodiscard]] awaitable<Result<RconCommandResult>> rcon_shutdown_server(std::string profile_uuid,
                                                                        AppHandle app, State<DbConn> db);
[[nodiscard]] awaitable<Result<Json>> test_multihome_detection(std::string profile_uuid, State<DbConn> db);
// Takes no AppHandle, which execute_rcon_command_logged requires, so the test cannot go through
// that path with what it is given.
[[nodiscard]] awaitable<Result<RconCommandResult>> test_rcon_connection(std::string profile_uuid,
                                                                        State<DbConn> db);

}  // namespace vam::commands::rcon_commands
