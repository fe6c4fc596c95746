#pragma once
// The map catalogue (`map_database`): the lookup by map id that the map commands and the wipe
// scheduler use, the listing of every map, and the user's own maps. A row is the model's MapEntry.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/sqlite.hpp"
#include "model/map_entries.hpp"

namespace vam::database {

using vam::MapEntry;

// The row whose map_id equals the text exactly (case-sensitive), or none; an error only when the
// query fails.
Result<std::optional<MapEntry>> find_map_entry(Connection& conn, std::string_view map_id);
// Official maps first, each group ordered by label (byte order).
Result<std::vector<MapEntry>> list_map_entries(Connection& conn);

// A map the user added (not official); the new row's id.
Result<std::int64_t> insert_user_map(Connection& conn, const std::string& map_id, const std::string& label,
                                     const std::optional<std::string>& mod_id);
// Rewrites a user-added row; false when no user-added row has that id (official rows stay).
Result<bool> update_user_map(Connection& conn, std::int64_t id, const std::string& map_id,
                             const std::string& label, const std::optional<std::string>& mod_id);
// Deletes a user-added row; false when no user-added row has that id.
Result<bool> delete_user_map(Connection& conn, std::int64_t id);

}  // namespace vam::database
