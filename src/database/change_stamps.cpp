#include "database/change_stamps.hpp"

#include <sqlite3.h>

#include <atomic>
#include <string>
#include <utility>

#include "database/rows.hpp"

namespace vam::database {

namespace {

constexpr const char* kStamps = "change_stamps";

// The size of the WAL index's regions, as SQLite maps them.
constexpr int kWalIndexRegion = 32 * 1024;

sqlite3_file* file_of(sqlite3* db, int op) {
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db, "main", op, &file) != SQLITE_OK || !file || !file->pMethods) return nullptr;
    return file;
}

Result<std::string> pragma_text(Connection& conn, const std::string& sql) {
    VAM_TRY(Statement st, conn.prepare(sql));
    VAM_TRY(bool row, st.step());
    if (!row) return std::string();
    return st.get_text(0);
}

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
    // Read before every kept read of a table: prepared once per connection.
    static const std::string sql = std::string("SELECT stamp FROM ") + kStamps + " WHERE table_name = ?1";
    return query_first_row(
        conn, sql, [](const Statement& st) { return st.get_i64(0); }, table);
}

std::optional<CommitMark> CommitWatch::mark(Connection& conn) {
    sqlite3* db = conn.handle();
    if (!db || conn.in_transaction()) return std::nullopt;
    // The journal is the WAL file while the connection is in WAL mode; a rollback journal may be
    // open between transactions too, so a new one is asked about once. An index in heap memory
    // (exclusive locking when the WAL opened) is no other connection's: no mark then either.
    sqlite3_file* journal = file_of(db, SQLITE_FCNTL_JOURNAL_POINTER);
    if (!journal) return std::nullopt;
    if (journal != wal_) {
        wal_ = nullptr;
        auto mode = pragma_text(conn, "PRAGMA main.journal_mode");
        auto locking = pragma_text(conn, "PRAGMA main.locking_mode");
        if (!mode.ok() || *mode != "wal" || !locking.ok() || *locking != "normal") return std::nullopt;
        wal_ = journal;
    }
    sqlite3_file* file = file_of(db, SQLITE_FCNTL_FILE_POINTER);
    if (!file || file->pMethods->iVersion < 2 || !file->pMethods->xShmMap) return std::nullopt;
    void volatile* region = nullptr;
    if (file->pMethods->xShmMap(file, 0, kWalIndexRegion, 0, &region) != SQLITE_OK || !region)
        return std::nullopt;
    // Read as SQLite's readers read it, with no lock: a header caught while a writer renews it
    // differs from every mark before, which only costs a stamp read.
    CommitMark mark;
    const auto* header = static_cast<const volatile unsigned char*>(region);
    std::atomic_thread_fence(std::memory_order_acquire);
    for (std::size_t i = 0; i < mark.size(); ++i) mark[i] = header[i];
    std::atomic_thread_fence(std::memory_order_acquire);
    return mark;
}

}  // namespace vam::database
