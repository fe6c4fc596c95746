// What the RCON scheduler writes about the runs of a scheduled command: its last and next run
// and the per-server tracking of the startup and shutdown commands.
#include "database/rcon_manager.hpp"

namespace vam::database {

namespace {

const char* tracking_column(TrackingColumn column) {
    return column == TrackingColumn::Startup ? "startup_tracking" : "shutdown_tracking";
}

}  // namespace

Result<std::optional<std::string>> read_scheduled_tracking(Connection& conn, std::int64_t id,
                                                           TrackingColumn column) {
    VAM_TRY(Statement st, conn.prepare(std::string("SELECT ") + tracking_column(column) +
                                       " FROM rcon_scheduled_commands WHERE id = ?1"));
    st.bind(1, id);
    VAM_TRY(const bool row, st.step());
    if (!row) return std::optional<std::string>{};
    auto text = st.get_opt_text(0);
    if (!text.ok()) return std::optional<std::string>{};  // not text: read as no tracking
    return *text;
}

Status write_scheduled_tracking(Connection& conn, std::int64_t id, TrackingColumn column,
                                const std::string& tracking) {
    VAM_TRY_VOID(conn.execute(
        std::string("UPDATE rcon_scheduled_commands SET ") + tracking_column(column) + " = ?1 WHERE id = ?2",
        tracking, id));
    return {};
}

Status write_scheduled_next_run(Connection& conn, std::int64_t id, std::optional<std::int64_t> next_run) {
    VAM_TRY_VOID(
        conn.execute("UPDATE rcon_scheduled_commands SET next_run_at = ?1 WHERE id = ?2", next_run, id));
    return {};
}

Status write_scheduled_last_run(Connection& conn, std::int64_t id, std::int64_t last_run) {
    VAM_TRY_VOID(
        conn.execute("UPDATE rcon_scheduled_commands SET last_run_at = ?1 WHERE id = ?2", last_run, id));
    return {};
}

}  // namespace vam::database
