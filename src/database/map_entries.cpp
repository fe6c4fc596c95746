#include "database/map_entries.hpp"

#include "database/rows.hpp"

namespace vam::database {

namespace {

constexpr const char* kMapEntryColumns =
    "SELECT id, map_id, label, mod_id, is_official, is_user_added FROM map_database";

Result<MapEntry> read_map_entry(const Statement& st) {
    MapEntry e;
    VAM_TRY(e.id, st.get_i64(0));
    VAM_TRY(e.map_id, st.get_text(1));
    VAM_TRY(e.label, st.get_text(2));
    VAM_TRY(e.mod_id, st.get_opt_text(3));
    VAM_TRY(e.is_official, st.get_bool(4));
    VAM_TRY(e.is_user_added, st.get_bool(5));
    return e;
}

}  // namespace

Result<std::optional<MapEntry>> find_map_entry(Connection& conn, std::string_view map_id) {
    return query_first_row(conn, std::string(kMapEntryColumns) + " WHERE map_id = ?1", read_map_entry,
                           map_id);
}

Result<std::vector<MapEntry>> list_map_entries(Connection& conn) {
    return query_rows(conn, std::string(kMapEntryColumns) + " ORDER BY is_official DESC, label ASC",
                      read_map_entry);
}

Result<std::int64_t> insert_user_map(Connection& conn, const std::string& map_id, const std::string& label,
                                     const std::optional<std::string>& mod_id) {
    VAM_TRY_VOID(
        conn.execute("INSERT INTO map_database (map_id, label, mod_id, is_official, is_user_added) VALUES "
                     "(?1, ?2, ?3, 0, 1)",
                     map_id, label, mod_id));
    return conn.last_insert_rowid();
}

Result<bool> update_user_map(Connection& conn, std::int64_t id, const std::string& map_id,
                             const std::string& label, const std::optional<std::string>& mod_id) {
    VAM_TRY(int changed, conn.execute("UPDATE map_database SET map_id = ?1, label = ?2, mod_id = ?3 WHERE id "
                                      "= ?4 AND is_user_added = 1",
                                      map_id, label, mod_id, id));
    return changed > 0;
}

Result<bool> delete_user_map(Connection& conn, std::int64_t id) {
    VAM_TRY(int removed, conn.execute("DELETE FROM map_database WHERE id = ?1 AND is_user_added = 1", id));
    return removed > 0;
}

}  // namespace vam::database
