#include "commands/rcon_game_log_commands.hpp"

#include <chrono>

#include "logging/log.hpp"

namespace vam::commands::rcon_game_log_commands {

namespace {

constexpr const char* kModule = "commands::rcon_game_log_commands";

template <class T>
std::string debug_opt(const std::optional<T>& v) {
    if (!v) return "None";
    if constexpr (std::is_same_v<T, std::string>) {
        return "Some(" + json_write(Json(*v)) + ")";
    } else {
        return "Some(" + std::to_string(*v) + ")";
    }
}

std::int64_t cutoff(std::uint32_t days) {
    auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    return now - static_cast<std::int64_t>(days) * 86400;
}

Result<DbConn::Guard> lock_logged(DbConn& db) {
    auto guard = db.lock();
    if (!guard.ok()) {
        VAM_LOG_ERROR(kModule, "[RCON-GAME-LOG] Database lock error: {}", guard.error());
        return err("Database lock error: " + guard.error());
    }
    return guard;
}

Result<std::vector<RconGameLogEntry>> query_logs(database::Connection& conn,
                                                 const std::optional<std::string>& profile_uuid,
                                                 const std::optional<std::string>& log_type,
                                                 const std::optional<std::uint32_t>& limit,
                                                 const std::optional<std::uint32_t>& offset,
                                                 const std::optional<std::int64_t>& start,
                                                 const std::optional<std::int64_t>& end) {
    std::string sql =
        "SELECT id, profile_uuid, log_content, log_type, source, timestamp, created_at\n"
        "                     FROM rcon_game_logs";
    std::vector<std::string> conditions;
    if (profile_uuid) conditions.push_back("profile_uuid = ?");
    if (log_type) conditions.push_back("log_type = ?");
    if (start) conditions.push_back("timestamp >= ?");
    if (end) conditions.push_back("timestamp <= ?");
    for (std::size_t i = 0; i < conditions.size(); ++i) sql += (i == 0 ? " WHERE " : " AND ") + conditions[i];
    sql += " ORDER BY timestamp DESC";
    // SQLite takes OFFSET only after a LIMIT; -1 is its "no limit".
    if (limit)
        sql += " LIMIT " + std::to_string(*limit);
    else if (offset)
        sql += " LIMIT -1";
    if (offset) sql += " OFFSET " + std::to_string(*offset);

    VAM_TRY(auto st, conn.prepare(sql));
    int index = 0;
    if (profile_uuid) st.bind(++index, *profile_uuid);
    if (log_type) st.bind(++index, *log_type);
    if (start) st.bind(++index, *start);
    if (end) st.bind(++index, *end);
    std::vector<RconGameLogEntry> rows;
    for (;;) {
        VAM_TRY(bool row, st.step());
        if (!row) break;
        RconGameLogEntry e;
        VAM_TRY(e.id, st.get_i64(0));
        VAM_TRY(e.profile_uuid, st.get_text(1));
        VAM_TRY(e.log_content, st.get_text(2));
        VAM_TRY(e.log_type, st.get_text(3));
        VAM_TRY(e.source, st.get_text(4));
        VAM_TRY(e.timestamp, st.get_i64(5));
        VAM_TRY(e.created_at, st.get_i64(6));
        rows.push_back(std::move(e));
    }
    return rows;
}

}  // namespace

Result<RconGameLogResponse> get_rcon_game_logs(std::optional<std::string> profile_uuid,
                                               std::optional<std::string> log_type,
                                               std::optional<std::uint32_t> limit,
                                               std::optional<std::uint32_t> offset,
                                               std::optional<std::int64_t> start_timestamp,
                                               std::optional<std::int64_t> end_timestamp, State<DbConn> db) {
    VAM_LOG_DEBUG(
        kModule,
        "[RCON-GAME-LOG] Querying game logs - profile_uuid: {}, log_type: {}, limit: {}, offset: {}, "
        "start_timestamp: {}, end_timestamp: {}",
        debug_opt(profile_uuid), debug_opt(log_type), debug_opt(limit), debug_opt(offset),
        debug_opt(start_timestamp), debug_opt(end_timestamp));
    VAM_TRY(auto guard, lock_logged(*db));
    auto rows = query_logs(*guard, profile_uuid, log_type, limit, offset, start_timestamp, end_timestamp);
    if (!rows.ok()) {
        VAM_LOG_ERROR(kModule, "[RCON-GAME-LOG] Failed to retrieve game logs: {}", rows.error());
        return RconGameLogResponse{false, std::nullopt, "Failed to retrieve game logs: " + rows.error()};
    }
    VAM_LOG_DEBUG(kModule, "[RCON-GAME-LOG] Successfully retrieved {} game logs", rows->size());
    return RconGameLogResponse{true, std::move(rows).value(), "Successfully retrieved game logs"};
}

Result<std::uint32_t> count_game_logs_for_deletion(std::string profile_uuid,
                                                   std::optional<std::uint32_t> days, State<DbConn> db) {
    VAM_TRY(auto guard, db->lock_db());
    auto count = [&]() -> Result<std::int64_t> {
        VAM_TRY(auto st,
                guard->prepare(
                    days ? "SELECT COUNT(*) FROM rcon_game_logs WHERE profile_uuid = ?1 AND timestamp < ?2"
                         : "SELECT COUNT(*) FROM rcon_game_logs WHERE profile_uuid = ?1"));
        st.bind(1, profile_uuid);
        if (days) st.bind(2, cutoff(*days));
        VAM_TRY_VOID(st.step_row());
        return st.get_i64(0);
    }();
    if (!count.ok()) return err("Database query error: " + count.error());
    if (*count < 0 || *count > static_cast<std::int64_t>(UINT32_MAX))
        return err("Database query error: count " + std::to_string(*count) + " out of range");
    return static_cast<std::uint32_t>(*count);
}

Result<RconGameLogResponse> clear_server_game_logs(std::string profile_uuid, State<DbConn> db) {
    VAM_LOG_INFO(kModule, "[RCON-GAME-LOG] Clearing all game logs for server: {}", profile_uuid);
    VAM_TRY(auto guard, lock_logged(*db));
    auto deleted = guard->execute("DELETE FROM rcon_game_logs WHERE profile_uuid = ?1", profile_uuid);
    if (!deleted.ok()) {
        VAM_LOG_ERROR(kModule, "[RCON-GAME-LOG] Failed to delete server logs for {}: {}", profile_uuid,
                      deleted.error());
        return RconGameLogResponse{false, std::nullopt, "Failed to delete server logs: " + deleted.error()};
    }
    VAM_LOG_INFO(kModule, "[RCON-GAME-LOG] Successfully deleted {} log entries for server: {}", *deleted,
                 profile_uuid);
    return RconGameLogResponse{
        true, std::nullopt, "Successfully deleted " + std::to_string(*deleted) + " log entries for server"};
}

Result<RconGameLogResponse> clear_old_game_logs_for_server(std::string profile_uuid, std::uint32_t days,
                                                           State<DbConn> db) {
    VAM_LOG_INFO(kModule, "[RCON-GAME-LOG] Clearing game logs older than {} days for server: {}", days,
                 profile_uuid);
    VAM_TRY(auto guard, lock_logged(*db));
    auto deleted = guard->execute("DELETE FROM rcon_game_logs WHERE profile_uuid = ?1 AND timestamp < ?2",
                                  profile_uuid, cutoff(days));
    if (!deleted.ok()) {
        VAM_LOG_ERROR(kModule, "[RCON-GAME-LOG] Failed to delete old server logs for {}: {}", profile_uuid,
                      deleted.error());
        return RconGameLogResponse{false, std::nullopt,
                                   "Failed to delete old server logs: " + deleted.error()};
    }
    VAM_LOG_INFO(
        kModule,
        "[RCON-GAME-LOG] Successfully deleted {} old log entries for server: {} (older than {} days)",
        *deleted, profile_uuid, days);
    return RconGameLogResponse{
        true, std::nullopt,
        "Successfully deleted " + std::to_string(*deleted) + " old log entries for server"};
}

Result<RconGameLogResponse> clear_old_game_logs(std::uint32_t days, State<DbConn> db) {
    VAM_LOG_INFO(kModule, "[RCON-GAME-LOG] Clearing game logs older than {} days", days);
    VAM_TRY(auto guard, lock_logged(*db));
    auto deleted = guard->execute("DELETE FROM rcon_game_logs WHERE timestamp < ?1", cutoff(days));
    if (!deleted.ok()) {
        VAM_LOG_ERROR(kModule, "[RCON-GAME-LOG] Failed to delete old logs: {}", deleted.error());
        return RconGameLogResponse{false, std::nullopt, "Failed to delete old logs: " + deleted.error()};
    }
    VAM_LOG_INFO(kModule, "[RCON-GAME-LOG] Successfully deleted {} old log entries (older than {} days)",
                 *deleted, days);
    return RconGameLogResponse{true, std::nullopt,
                               "Successfully deleted " + std::to_string(*deleted) + " old log entries"};
}

Result<bool> is_game_log_polling_active(std::string profile_uuid, State<RconGameLogService> service) {
    VAM_LOG_DEBUG(kModule, "[RCON-GAME-LOG] Checking if log polling is active for server: {}", profile_uuid);
    bool active = service->is_polling_active(profile_uuid);
    VAM_LOG_DEBUG(kModule, "[RCON-GAME-LOG] Log polling active status for {}: {}", profile_uuid, active);
    return active;
}

}  // namespace vam::commands::rcon_game_log_commands
