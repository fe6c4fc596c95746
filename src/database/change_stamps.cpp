#include "database/change_stamps.hpp"

#include <string>
#include <utility>

namespace vam::database {

namespace {

constexpr const char* kStamps = "change_stamps";

}  // namespace

Status init_change_stamp(Connection& conn, std::string_view table_name) {
    const std::string table(table_name);
    std::string sql = std::string("CREATE TABLE IF NOT EXISTS ") + kStamps +
                      " (table_name TEXT PRIMARY KEY, stamp INTEGER NOT NULL);\n";
    for (const auto& [name, change] :
         {std::pair{"insert", "INSERT"}, {"update", "UPDATE"}, {"delete", "DELETE"}})
        sql += "CREATE TRIGGER IF NOT EXISTS " + table + "_stamp_on_" + name + " AFTER " + change + " ON " +
               table + " BEGIN UPDATE " + kStamps + " SET stamp = random() WHERE table_name = '" + table +
               "'; END;\n";
    VAM_TRY_VOID(conn.execute_batch(sql));
    VAM_TRY(auto stamp, read_change_stamp(conn, table));
    if (stamp) return {};
    VAM_TRY(int inserted,
            conn.execute(std::string("INSERT INTO ") + kStamps + " (table_name, stamp) VALUES (?1, random())",
                         table));
    (void)inserted;
    return {};
}

Result<std::optional<std::int64_t>> read_change_stamp(Connection& conn, std::string_view table) {
    using Out = std::optional<std::int64_t>;
    // Read before every kept read of a table: prepared once per connection.
    static const std::string sql = std::string("SELECT stamp FROM ") + kStamps + " WHERE table_name = ?1";
    VAM_TRY(Statement st, conn.prepare_kept(sql));
    st.bind_all(table);
    VAM_TRY(bool row, st.step());
    if (!row) return Out{};
    VAM_TRY(std::int64_t stamp, st.get_i64(0));
    return Out(stamp);
}

}  // namespace vam::database
