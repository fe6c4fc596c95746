#pragma once
// The map catalogue's commands: listing and looking up maps, and adding, editing and removing the
// operator's custom maps. Official maps can be neither changed nor removed here.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "database/db_conn.hpp"
#include "database/map_entries.hpp"
#include "ipc/command.hpp"

namespace vam::commands::map_database_commands {

using Db = ipc::State<DbConn>;

[[nodiscard]] awaitable<Result<std::vector<database::MapEntry>>> get_all_maps(Db db);
[[nodiscard]] awaitable<Result<std::optional<database::MapEntry>>> get_map_by_map_id(Db db,
                                                                                     std::string map_id);
[[nodiscard]] awaitable<Result<database::MapEntry>> add_custom_map(Db db, std::string map_id,
                                                                   std::string label,
                                                                   std::optional<std::string> mod_id);
[[nodiscard]] awaitable<Result<bool>> update_custom_map(Db db, std::int64_t id, std::string map_id,
                                                        std::string label, std::optional<std::string> mod_id);
[[nodiscard]] awaitable<Result<bool>> remove_custom_map(Db db, std::int64_t id);

}  // namespace vam::commands::map_database_commands
