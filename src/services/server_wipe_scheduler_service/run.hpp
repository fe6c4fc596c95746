#pragma once
// The pieces of one wipe around the deletion: the shutdown phase, the map change and the restart
// afterwards, and the session writes they share. Each runs inside the wipe scheduler's loop; the
// blocking work (SQLite, process lists, files) goes to the blocking pool.
//
// The shutdown phase stops a server whose process exists through the graceful shutdown (its
// countdown with in-game warnings) and waits for its end event, a process check or the timeout; a
// server without a process is left as it is. It records its progress in the session row and pushes
// it; it never fails the session itself.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/sqlite.hpp"
#include "model/profile.hpp"
#include "model/server_wipe.hpp"
#include "runtime/result.hpp"
#include "runtime/runtime.hpp"
#include "services/server_wipe_scheduler_service.hpp"

namespace vam::wipe_run {

inline constexpr const char* kLogModule = "services::server_wipe_scheduler_service";
inline constexpr const char* kCancelledByUser = "Graceful shutdown was cancelled by user";

// ---- Session writes.
// Stores the progress; with `push`, reads the row back and pushes "wipe_progress" from it (nothing
// when the read fails).
[[nodiscard]] awaitable<Status> record_progress(const ServerWipeSchedulerService& service,
                                                database::Connection& conn, std::int64_t session_id,
                                                std::string_view stage, std::uint32_t progress,
                                                std::string message, bool push);
// Closes the session as failed with `error`, then pushes "wipe_failed" with `event_text`. Fails with
// "Failed to mark session as failed" (and pushes nothing) when the row cannot be written.
[[nodiscard]] awaitable<Status> close_as_failed(const ServerWipeSchedulerService& service,
                                                database::Connection& conn, std::int64_t session_id,
                                                const std::string& error, const std::string& event_text);
// The row as stored, or none.
[[nodiscard]] awaitable<std::optional<ServerWipeSession>> read_session(database::Connection& conn,
                                                                       std::int64_t id);

// ---- Shutdown phase.
// The wait for a countdown of `timer_minutes`: the countdown plus 420 s for the save and exit. A
// negative timer counts as none, so the wait is never shorter than the buffer.
std::int64_t shutdown_timeout_seconds(std::int32_t timer_minutes);
// The session's message and percentage after `elapsed` seconds of the wait.
std::string elapsed_message(std::int64_t elapsed);
std::uint32_t elapsed_progress(std::int64_t elapsed, std::int64_t timeout);
// The profile's server process, from a fresh process list.
bool server_process_exists(const std::string& tracking_id);

[[nodiscard]] awaitable<Status> shutdown_server_for_wipe(const ServerWipeSchedulerService& service,
                                                         const Profile& profile,
                                                         const std::optional<std::string>& shutdown_reason,
                                                         database::Connection& conn, std::int64_t session_id);

// ---- Map change and restart.
// A "mods" value as a list: split at commas, trimmed, empty pieces dropped, order and repeats kept.
std::vector<std::string> split_mod_ids(std::string_view text);
// The mods list with the old map's ids taken out and the new map's appended when missing.
std::vector<std::string> swap_map_mods(const std::vector<std::string>& current,
                                       const std::optional<std::string>& old_map_mods,
                                       const std::optional<std::string>& new_map_mods);
// Swaps the mod ids of the installation's "mods" argument from its current map to `new_map`; every
// problem is logged and ends it.
void apply_map_change(const ipc::AppHandle& app, const std::string& install_path, const std::string& new_map,
                      database::Connection& conn);
// The map change after a wipe, with its log lines; its outcome never stops the wipe.
[[nodiscard]] awaitable<void> change_map_after_wipe(const ServerWipeSchedulerService& service,
                                                    const Profile& profile, const std::string& map,
                                                    database::Connection& conn);
// The restart step of a wipe: the session at "restarting" with `progress` (pushed with `push`), then
// the restart, whose failure is only logged. Fails with "Failed to update session progress: ".
[[nodiscard]] awaitable<Status> restart_after_wipe(const ServerWipeSchedulerService& service,
                                                   database::Connection& conn, std::int64_t session_id,
                                                   const Profile& profile, std::uint32_t progress, bool push);
// Starts the server through the ordinary start path: "Failed to start server: " and the refusal.
[[nodiscard]] awaitable<Status> restart_server_after_wipe(const ServerWipeSchedulerService& service,
                                                          const Profile& profile);

}  // namespace vam::wipe_run
