#pragma once
// The steps that a scheduled restart and a scheduled shutdown share: finding the profile, the
// shutdown's time limit from the shutdown settings, the server's status, the wait for the graceful
// shutdown to end and the wait for the server process to be gone. Each run writes its own lines
// under its own module, so the steps take the run's log.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "commands/automated_restarts_commands/scheduling.hpp"
#include "database/db_conn.hpp"
#include "ipc/command.hpp"
#include "logging/log.hpp"
#include "model/profile.hpp"
#include "model/server_status.hpp"

namespace vam::commands::automated_restarts_commands::detail {

// The lines of one run: `tag` alone ("[RESTART]") or with the profile ("[RESTART] [name (uuid)] ").
struct RunLog {
    spdlog::logger* logger = nullptr;
    std::string tag;
    std::string prefix;

    void plain(spdlog::level::level_enum level, const std::string& text) const {
        logging::write(logger, level, text);
    }
    void info(const std::string& text) const { plain(spdlog::level::info, prefix + text); }
    void warn(const std::string& text) const { plain(spdlog::level::warn, prefix + text); }
    void error(const std::string& text) const { plain(spdlog::level::err, prefix + text); }
    void debug(const std::string& text) const { plain(spdlog::level::debug, text); }
};

// The profile of the uuid, read under the shared connection's lock: "Database lock error: ...",
// the profile loader's error, or "Profile with UUID {uuid} not found".
[[nodiscard]] awaitable<Result<Profile>> find_profile(std::shared_ptr<DbConn> db, std::string profile_uuid);

// How long a run waits for the graceful shutdown: the countdown plus six minutes, polled every
// shutdown poll.
struct ShutdownLimit {
    std::int32_t timer_minutes = 10;
    std::int64_t timeout_seconds = 960;
    std::int64_t polls_allowed = 32;
};
[[nodiscard]] awaitable<Result<ShutdownLimit>> read_shutdown_limit(std::shared_ptr<DbConn> db);

// The server's status; `unknown` when the status service does not know it (or is not there).
ServerStatus status_of(const ipc::AppHandle& app, const std::string& tracking_id, ServerStatus unknown);

// A server busy with its files: an update or a verification brings it back by itself.
inline bool is_file_work(ServerStatus s) {
    return s == ServerStatus::Updating || s == ServerStatus::CheckingUpdates || s == ServerStatus::Verifying;
}

// Polls the graceful shutdown of `session_id` until it completed, the server looks stopped or the
// polls run out (a warning with `timed_out_text`, and the run goes on). "Shutdown was cancelled"
// when it was cancelled.
[[nodiscard]] awaitable<Status> wait_for_graceful_shutdown(
    const ipc::AppHandle& app, const SchedulerTimings& timings, const RunLog& log, const Profile& profile,
    const std::string& session_id, const ShutdownLimit& limit, const std::string& timed_out_text);

// Looks for the server process once per exit check until it is gone or the limit is used up; the
// seconds waited when it is gone, none when it is still there after the limit.
[[nodiscard]] awaitable<std::optional<std::uint32_t>> wait_for_process_exit(const SchedulerTimings& timings,
                                                                            const RunLog& log,
                                                                            std::string tracking_id);

}  // namespace vam::commands::automated_restarts_commands::detail
