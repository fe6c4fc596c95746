#include "services/rcon_game_log_store.hpp"

#include <chrono>

namespace vam {

Result<std::int64_t> insert_rcon_game_log(database::Connection& conn, const std::string& profile_uuid,
                                          const std::string& log_content, const std::string& log_type,
                                          const std::string& source, std::int64_t timestamp) {
    auto created_at =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    VAM_TRY_VOID(conn.execute(
        "INSERT INTO rcon_game_logs (profile_uuid, log_content, log_type, source, timestamp, created_at)\n"
        "         VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
        profile_uuid, log_content, log_type, source, timestamp, static_cast<std::int64_t>(created_at)));
    return conn.last_insert_rowid();
}

}  // namespace vam
