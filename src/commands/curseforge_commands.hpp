#pragma once
// The pages' commands of mods: their details looked up by mod id on the mod web service and kept in
// the local cache, and the removal of a stopped server's mod folders.
#include <string>
#include <vector>

#include "commands/curseforge_commands/client.hpp"
#include "commands/curseforge_commands/mod_files.hpp"
#include "ipc/command.hpp"

namespace vam::commands::curseforge_commands {

using ipc::State;
using Client = State<CurseForgeClient>;

// ---- Mod details (curseforge_commands.cpp)
[[nodiscard]] awaitable<Result<CachedModData>> fetch_mod_from_curseforge(std::string mod_id, State<DbConn> db,
                                                                         State<HttpClient> http,
                                                                         Client client);
// Fetches first: the row is replaced only when the fetch succeeded.
[[nodiscard]] awaitable<Result<CachedModData>> refresh_mod_data(std::string mod_id, State<DbConn> db,
                                                                State<HttpClient> http, Client client);
// The cached records in the order sent, then the fetched ones in the service's order.
[[nodiscard]] awaitable<Result<std::vector<CachedModData>>> fetch_mods_batch_cached(
    std::vector<std::string> mod_ids, State<DbConn> db, State<HttpClient> http, Client client);
// A chunk's rows are replaced only when that chunk arrived; the first failed chunk's text ends it.
[[nodiscard]] awaitable<Result<std::vector<CachedModData>>> refresh_all_mods_data(
    std::vector<std::string> mod_ids, State<DbConn> db, State<HttpClient> http, Client client);
[[nodiscard]] awaitable<Result<std::vector<CachedModData>>> get_cached_mods(State<DbConn> db);
[[nodiscard]] awaitable<Result<CachedModData>> get_mod_data(std::string mod_id, State<DbConn> db);

// ---- Mod files (curseforge_commands/mod_files.cpp)
[[nodiscard]] awaitable<Result<bool>> delete_mod_files(std::string install_path, std::string mod_id,
                                                       std::string tracking_id,
                                                       State<ServerStatusService> service);
[[nodiscard]] awaitable<Result<std::vector<std::string>>> delete_multiple_mod_files(
    std::string install_path, std::vector<std::string> mod_ids, std::string tracking_id,
    State<ServerStatusService> service);

}  // namespace vam::commands::curseforge_commands
