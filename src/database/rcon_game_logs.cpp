/*
 * Adds, lists, counts and deletes rows of `rcon_game_logs` on the caller's connection. The listing
 * builds its SQL from whichever filters are set and binds their values in the same order. Counting
 * and deleting for one profile use the same conditions, so a count tells what a delete with the
 * same arguments would remove while the table stays unchanged.
 */
#include "database/rcon_game_logs.hpp"

#include <chrono>

#include "database/rows.hpp"

namespace vam::database {

Result<std::int64_t> insert_rcon_game_log(Connection& conn, const std::string& profile_uuid,
                                          const std::string& log_content, const std::string& log_type,
                                          const std::string& source, std::int64_t timestamp) {
    // The time of storing, in whole seconds of the system clock. `timestamp` comes from the caller
    // and is written as it is.
    auto created_at =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    VAM_TRY_VOID(conn.execute(
        "INSERT INTO rcon_game_logs (profile_uuid, log_content, log_type, source, timestamp, created_at)\n"
        "         VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
        profile_uuid, log_content, log_type, source, timestamp, static_cast<std::int64_t>(created_at)));
    // The id belongs to the connection's latest insert, so no other insert may run on it in
    // between.
    return conn.last_insert_rowid();
}

// Newest first; rows with equal timestamps come in no fixed order.
Result<std::vector<RconGameLogRow>> list_rcon_game_logs(Connection& conn, const RconGameLogQuery& q) {
    std::string sql =
        "SELECT id, profile_uuid, log_content, log_type, source, timestamp, created_at\n"
        "                     FROM rcon_game_logs";
    std::vector<std::string> conditions;
    if (q.profile_uuid) conditions.push_back("profile_uuid = ?");
    if (q.log_type) conditions.push_back("log_type = ?");
    // Both ends are included: 100 to 200 returns rows stamped 100 and 200.
    if (q.start_timestamp) conditions.push_back("timestamp >= ?");
    if (q.end_timestamp) conditions.push_back("timestamp <= ?");
    for (std::size_t i = 0; i < conditions.size(); ++i) sql += (i == 0 ? " WHERE " : " AND ") + conditions[i];
    sql += " ORDER BY timestamp DESC";
    // SQLite takes OFFSET only after a LIMIT; -1 is its "no limit". Both are unsigned numbers, so
    // writing them into the text cannot change the statement.
    if (q.limit)
        sql += " LIMIT " + std::to_string(*q.limit);
    else if (q.offset)
        sql += " LIMIT -1";
    if (q.offset) sql += " OFFSET " + std::to_string(*q.offset);

    VAM_TRY(auto st, conn.prepare(sql));
    // Each plain "?" is numbered by its place in the text, so these binds must follow the order of
    // the conditions above. With only log_type and end_timestamp set, they take 1 and 2.
    int index = 0;
    if (q.profile_uuid) st.bind(++index, *q.profile_uuid);
    if (q.log_type) st.bind(++index, *q.log_type);
    if (q.start_timestamp) st.bind(++index, *q.start_timestamp);
    if (q.end_timestamp) st.bind(++index, *q.end_timestamp);
    return read_rows(st, [](const Statement& st) -> Result<RconGameLogRow> {
        RconGameLogRow e;
        VAM_TRY(e.id, st.get_i64(0));
        VAM_TRY(e.profile_uuid, st.get_text(1));
        VAM_TRY(e.log_content, st.get_text(2));
        VAM_TRY(e.log_type, st.get_text(3));
        VAM_TRY(e.source, st.get_text(4));
        VAM_TRY(e.timestamp, st.get_i64(5));
        VAM_TRY(e.created_at, st.get_i64(6));
        return e;
    });
}

Result<std::int64_t> count_rcon_game_logs(Connection& conn, const std::string& profile_uuid,
                                          std::optional<std::int64_t> before) {
    // The cutoff is excluded: with 100, a row at 99 counts and one at 100 does not.
    VAM_TRY(
        auto st,
        conn.prepare(before ? "SELECT COUNT(*) FROM rcon_game_logs WHERE profile_uuid = ?1 AND timestamp < ?2"
                            : "SELECT COUNT(*) FROM rcon_game_logs WHERE profile_uuid = ?1"));
    st.bind(1, profile_uuid);
    if (before) st.bind(2, *before);
    VAM_TRY_VOID(st.step_row());
    return st.get_i64(0);
}

// Without a cutoff, every log of the profile goes. The result is the number of rows deleted.
Result<int> delete_rcon_game_logs_of_profile(Connection& conn, const std::string& profile_uuid,
                                             std::optional<std::int64_t> before) {
    if (before)
        return conn.execute("DELETE FROM rcon_game_logs WHERE profile_uuid = ?1 AND timestamp < ?2",
                            profile_uuid, *before);
    return conn.execute("DELETE FROM rcon_game_logs WHERE profile_uuid = ?1", profile_uuid);
}

// Applies to the logs of all profiles, and rows exactly at `before` stay.
Result<int> delete_rcon_game_logs_before(Connection& conn, std::int64_t before) {
    return conn.execute("DELETE FROM rcon_game_logs WHERE timestamp < ?1", before);
}

}  // namespace vam::database
