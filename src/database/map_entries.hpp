#pragma once
// Rows of the map catalogue (`map_database`): one map as a record, the lookup by map id that the
// map commands and the wipe scheduler use, and the listing of every map.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/sqlite.hpp"
#include "model/record.hpp"

namespace vam::database {

struct MapEntry {
    std::int64_t id = 0;
    std::string map_id;
    std::string label;
    std::optional<std::string> mod_id;
    bool is_official = false;
    bool is_user_added = false;

    bool operator==(const MapEntry&) const = default;
};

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

VAM_RECORD(vam::database::MapEntry, "MapEntry", VAM_FIELD(id), VAM_FIELD(map_id), VAM_FIELD(label),
           VAM_FIELD(mod_id), VAM_FIELD(is_official), VAM_FIELD(is_user_added));
