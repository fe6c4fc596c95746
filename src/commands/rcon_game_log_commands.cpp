/*
 * Reads, counts and deletes stored game log rows, and asks the polling service whether it is
 * working on a server. The database handlers share one path: take the connection lock, run one
 * database call while the guard lives, then turn its outcome into a reply. A lock that cannot be
 * had ends the handler with an error Result, while a failed listing or deletion comes back as a
 * response whose success flag is false. Age limits in days pass through one helper, so counting
 * and deleting use the same rule.
 */
#include "commands/rcon_game_log_commands.hpp"

#include <chrono>

#include "database/db_conn.hpp"
#include "database/rcon_game_logs.hpp"
#include "ipc/command.hpp"
#include "logging/log.hpp"
#include "model/result_bodies.hpp"

namespace vam::commands::rcon_game_log_commands {

namespace {

constexpr const char* kRconGameLogCommandsLog = "commands::rcon_game_log_commands";

// Renders an optional for the log line. Strings go through json_write, so quotes and control
// characters inside them are escaped: chat becomes Some("chat"), the number 50 becomes Some(50),
// and an empty optional None.
template <class T>
std::string debug_opt(const std::optional<T>& v) {
    if (!v) return "None";
    if constexpr (std::is_same_v<T, std::string>) {
        return "Some(" + json_write(Json(*v)) + ")";
    } else {
        return "Some(" + std::to_string(*v) + ")";
    }
}

// Turns an age in days into a Unix time in seconds, counted back from the moment of the call: 7
// days gives now minus 604800, and 0 days gives now itself.
std::int64_t cutoff(std::uint32_t days) {
    auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // The cast comes before the multiplication because 32-bit arithmetic would wrap from 49711
    // days on (49711 * 86400 = 4295030400, above 4294967295).
    return now - static_cast<std::int64_t>(days) * 86400;
}

// Logs a lock a handler cannot have; the handler answers with lock_db's text.
void log_lock_error(const std::string& e) {
    VAM_LOG_ERROR(kRconGameLogCommandsLog, "[RCON-GAME-LOG] Database lock error: {}", lock_cause(e));
}

}  // namespace

Result<RconGameLogResponse> get_rcon_game_logs(std::optional<std::string> profile_uuid,
                                               std::optional<std::string> log_type,
                                               std::optional<std::uint32_t> limit,
                                               std::optional<std::uint32_t> offset,
                                               std::optional<std::int64_t> start_timestamp,
                                               std::optional<std::int64_t> end_timestamp, State<DbConn> db) {
    VAM_LOG_DEBUG(
        kRconGameLogCommandsLog,
        "[RCON-GAME-LOG] Querying game logs - profile_uuid: {}, log_type: {}, limit: {}, offset: {}, "
        "start_timestamp: {}, end_timestamp: {}",
        debug_opt(profile_uuid), debug_opt(log_type), debug_opt(limit), debug_opt(offset),
        debug_opt(start_timestamp), debug_opt(end_timestamp));
    // The guard holds the connection until the handler returns, so the query and the use of its
    // result happen under one lock.
    VAM_TRY(auto guard, db->lock_db(log_lock_error));
    // The query is filled by position, so the order here must follow the fields of
    // RconGameLogQuery; limit and offset have the same type, and swapping them would still
    // compile.
    auto rows = database::list_rcon_game_logs(
        *guard,
        database::RconGameLogQuery{profile_uuid, log_type, limit, offset, start_timestamp, end_timestamp});
    if (!rows.ok()) {
        VAM_LOG_ERROR(kRconGameLogCommandsLog, "[RCON-GAME-LOG] Failed to retrieve game logs: {}",
                      rows.error());
        // The failure travels inside a successful Result, with no rows and the cause in the
        // message.
        return RconGameLogResponse{false, std::nullopt, "Failed to retrieve game logs: " + rows.error()};
    }
    VAM_LOG_DEBUG(kRconGameLogCommandsLog, "[RCON-GAME-LOG] Successfully retrieved {} game logs",
                  rows->size());
    return RconGameLogResponse{true, std::move(rows).value(), "Successfully retrieved game logs"};
}

Result<std::uint32_t> count_game_logs_for_deletion(std::string profile_uuid,
                                                   std::optional<std::uint32_t> days, State<DbConn> db) {
    // Unlike the other database handlers, this one passes no logging callback, so a lock failure
    // reaches the caller without a log line from here.
    VAM_TRY(auto guard, db->lock_db());
    // Without days the count has no age limit, matching clear_server_game_logs; with days it uses
    // the cutoff of clear_old_game_logs_for_server. The clock is read anew in each call, so a
    // later deletion may cover slightly more rows than were counted.
    auto count = database::count_rcon_game_logs(
        *guard, profile_uuid, days ? std::optional<std::int64_t>(cutoff(*days)) : std::nullopt);
    if (!count.ok()) return err("Database query error: " + count.error());
    // The range is checked before narrowing, since 4294967296 would otherwise turn into 0 and
    // report that nothing is left to delete.
    if (*count < 0 || *count > static_cast<std::int64_t>(UINT32_MAX))
        return err("Database query error: count " + std::to_string(*count) + " out of range");
    return static_cast<std::uint32_t>(*count);
}

Result<RconGameLogResponse> clear_server_game_logs(std::string profile_uuid, State<DbConn> db) {
    VAM_LOG_INFO(kRconGameLogCommandsLog, "[RCON-GAME-LOG] Clearing all game logs for server: {}",
                 profile_uuid);
    VAM_TRY(auto guard, db->lock_db(log_lock_error));
    // The empty cutoff lifts the age limit, so the profile alone selects the rows;
    // clear_old_game_logs_for_server makes the same call with a time.
    auto deleted = database::delete_rcon_game_logs_of_profile(*guard, profile_uuid, std::nullopt);
    if (!deleted.ok()) {
        VAM_LOG_ERROR(kRconGameLogCommandsLog, "[RCON-GAME-LOG] Failed to delete server logs for {}: {}",
                      profile_uuid, deleted.error());
        return RconGameLogResponse{false, std::nullopt, "Failed to delete server logs: " + deleted.error()};
    }
    VAM_LOG_INFO(kRconGameLogCommandsLog,
                 "[RCON-GAME-LOG] Successfully deleted {} log entries for server: {}", *deleted,
                 profile_uuid);
    return RconGameLogResponse{
        true, std::nullopt, "Successfully deleted " + std::to_string(*deleted) + " log entries for server"};
}

Result<RconGameLogResponse> clear_old_game_logs_for_server(std::string profile_uuid, std::uint32_t days,
                                                           State<DbConn> db) {
    VAM_LOG_INFO(kRconGameLogCommandsLog,
                 "[RCON-GAME-LOG] Clearing game logs older than {} days for server: {}", days, profile_uuid);
    VAM_TRY(auto guard, db->lock_db(log_lock_error));
    auto deleted = database::delete_rcon_game_logs_of_profile(*guard, profile_uuid, cutoff(days));
    if (!deleted.ok()) {
        VAM_LOG_ERROR(kRconGameLogCommandsLog, "[RCON-GAME-LOG] Failed to delete old server logs for {}: {}",
                      profile_uuid, deleted.error());
        return RconGameLogResponse{false, std::nullopt,
                                   "Failed to delete old server logs: " + deleted.error()};
    }
    VAM_LOG_INFO(
        kRconGameLogCommandsLog,
        "[RCON-GAME-LOG] Successfully deleted {} old log entries for server: {} (older than {} days)",
        *deleted, profile_uuid, days);
    return RconGameLogResponse{
        true, std::nullopt,
        "Successfully deleted " + std::to_string(*deleted) + " old log entries for server"};
}

Result<RconGameLogResponse> clear_old_game_logs(std::uint32_t days, State<DbConn> db) {
    VAM_LOG_INFO(kRconGameLogCommandsLog, "[RCON-GAME-LOG] Clearing game logs older than {} days", days);
    VAM_TRY(auto guard, db->lock_db(log_lock_error));
    // No profile is passed, so the age limit applies across servers.
    auto deleted = database::delete_rcon_game_logs_before(*guard, cutoff(days));
    if (!deleted.ok()) {
        VAM_LOG_ERROR(kRconGameLogCommandsLog, "[RCON-GAME-LOG] Failed to delete old logs: {}",
                      deleted.error());
        return RconGameLogResponse{false, std::nullopt, "Failed to delete old logs: " + deleted.error()};
    }
    VAM_LOG_INFO(kRconGameLogCommandsLog,
                 "[RCON-GAME-LOG] Successfully deleted {} old log entries (older than {} days)", *deleted,
                 days);
    return RconGameLogResponse{true, std::nullopt,
                               "Successfully deleted " + std::to_string(*deleted) + " old log entries"};
}

// Asks the service instead of the database, so it needs no lock and has no failure path of its
// own.
Result<bool> is_game_log_polling_active(std::string profile_uuid, State<RconGameLogService> service) {
    VAM_LOG_DEBUG(kRconGameLogCommandsLog, "[RCON-GAME-LOG] Checking if log polling is active for server: {}",
                  profile_uuid);
    bool active = service->is_polling_active(profile_uuid);
    VAM_LOG_DEBUG(kRconGameLogCommandsLog, "[RCON-GAME-LOG] Log polling active status for {}: {}",
                  profile_uuid, active);
    return active;
}

}  // namespace vam::commands::rcon_game_log_commands
