// The page commands of graceful shutdowns and their overrides.
#include "commands/server_management_commands.hpp"
#include "logging/log.hpp"
#include "services/shutdown_sessions.hpp"

namespace vam::commands::server_management_commands {

namespace {

constexpr const char* kServerManagementCommandsShutdownCommandsLog = "commands::server_management_commands";

}  // namespace

[[nodiscard]] awaitable<Result<std::string>> start_graceful_shutdown(std::string profile_uuid,
                                                                     bool restart_on_complete,
                                                                     std::optional<std::string> reason,
                                                                     bool check_for_updates, State<DbConn> db,
                                                                     AppHandle app) {
    // The argument order changes on the way down: the page gives the restart flag before the
    // reason, the callee wants the reason before both flags. The flags are both bool, so the
    // compiler would not notice if they were exchanged.
    co_return co_await sm::start_graceful_shutdown_logged(std::move(app), db.ptr, std::move(profile_uuid),
                                                          std::move(reason), restart_on_complete,
                                                          check_for_updates);
}

// A plain function and no coroutine: the lookup runs to its end in the caller, in the session
// registry reached through app.
Result<sm::ShutdownProgress> get_shutdown_progress(std::string session_id, AppHandle app) {
    VAM_LOG_DEBUG(kServerManagementCommandsShutdownCommandsLog,
                  "[SERVER-MGMT] Getting shutdown progress for session: {}", session_id);
    // The registry is fetched from app at each call, so no reference to it is kept between two
    // polls.
    return sm::get_shutdown_progress_by_session(sm::shutdown_sessions(app), session_id);
}

Status force_complete_shutdown(std::string session_id, AppHandle app) {
    // The outcome is passed back unchanged, with no log line or added wording here.
    return sm::force_complete_shutdown_impl(app, session_id);
}

Result<bool> update_shutdown_player_count(std::string session_id, std::uint32_t player_count, AppHandle app) {
    // The count is passed on without a range check here; being unsigned, it can't be negative.
    return sm::update_shutdown_player_count_impl(app, session_id, player_count);
}

}  // namespace vam::commands::server_management_commands
