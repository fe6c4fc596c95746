#include "database/interrupted_work.hpp"

#include "database/rows.hpp"

namespace vam::database {

namespace {

constexpr const char* kInterruptedWorkColumns =
    "id, kind, profile_uuid, label, reason, started_at, interrupted_at";

// The records of one kind of work of one profile (IS: a NULL profile matches rows of no profile).
constexpr const char* kClearKind =
    "UPDATE interrupted_work SET dismissed = 1 WHERE dismissed = 0 AND kind = ?1 AND profile_uuid IS ?2";

Result<InterruptedWork> read_interrupted_work_row(const Statement& st) {
    InterruptedWork w;
    int i = 0;
    VAM_TRY(w.id, st.get_i64(i++));
    VAM_TRY(std::string kind, st.get_text(i++));
    w.kind = enum_from_name<LongWorkKind>(kind);
    VAM_TRY(w.profile_uuid, st.get_opt_text(i++));
    VAM_TRY(w.label, st.get_text(i++));
    VAM_TRY(w.reason, st.get_text(i++));
    VAM_TRY(w.started_at, st.get_i64(i++));
    VAM_TRY(w.interrupted_at, st.get_i64(i++));
    return w;
}

}  // namespace

Status init_interrupted_work_table(Connection& conn) {
    return conn.execute_batch(R"(CREATE TABLE IF NOT EXISTS interrupted_work (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    kind TEXT NOT NULL,
    profile_uuid TEXT,
    label TEXT NOT NULL,
    reason TEXT NOT NULL,
    started_at INTEGER NOT NULL,
    interrupted_at INTEGER NOT NULL,
    dismissed INTEGER NOT NULL DEFAULT 0
))");
}

Status insert_interrupted_work(Connection& conn, const std::vector<InterruptedWork>& rows) {
    VAM_TRY(Transaction tx, Transaction::begin(conn));
    for (const auto& w : rows) {
        const auto kind = w.kind ? std::optional(enum_name(*w.kind)) : std::nullopt;
        VAM_TRY_VOID(conn.execute(kClearKind, kind, w.profile_uuid));
        VAM_TRY_VOID(conn.execute(
            "INSERT INTO interrupted_work (kind, profile_uuid, label, reason, started_at, interrupted_at) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
            kind, w.profile_uuid, w.label, w.reason, w.started_at, w.interrupted_at));
    }
    return tx.commit();
}

Result<std::vector<InterruptedWork>> list_interrupted_work(Connection& conn) {
    // Rows written before one record per kind and profile was kept may still stand side by side.
    VAM_TRY(Statement st,
            conn.prepare(std::string("SELECT ") + kInterruptedWorkColumns +
                         " FROM interrupted_work w WHERE dismissed = 0 AND id = (SELECT MAX(id) "
                         "FROM interrupted_work o WHERE o.dismissed = 0 AND o.kind = w.kind AND "
                         "o.profile_uuid IS w.profile_uuid) ORDER BY id"));
    return read_rows(st, read_interrupted_work_row);
}

Status dismiss_interrupted_work(Connection& conn, std::int64_t id) {
    VAM_TRY_VOID(
        conn.execute("UPDATE interrupted_work SET dismissed = 1 WHERE dismissed = 0 AND id IN (SELECT "
                     "o.id FROM interrupted_work o JOIN interrupted_work w ON w.id = ?1 AND o.kind = "
                     "w.kind AND o.profile_uuid IS w.profile_uuid AND o.id <= w.id)",
                     id));
    return {};
}

Result<int> clear_interrupted_work(Connection& conn, LongWorkKind kind,
                                   const std::optional<std::string>& profile_uuid) {
    return conn.execute(kClearKind, enum_name(kind), profile_uuid);
}

}  // namespace vam::database
