/*
 * Takes a profile's game server down ahead of a wipe and keeps the wipe session's stored progress
 * in step. shutdown_server_for_wipe drives the sequence: a process check, a progress record, the
 * start of the countdown, then a polling loop that ends on the countdown's event, a vanished
 * process or a timeout. A completed or vanished server is followed by a bounded wait for the
 * Offline status, while a cancel or timeout returns an error at once. Process scans and database
 * calls run through blocking(), and waits are scaled by service.timings.second, so the service
 * decides how long a second lasts.
 */
#include <algorithm>
#include <chrono>
#include <cmath>

#include "database/server_wipe.hpp"
#include "database/settings.hpp"
#include "ipc/event_list.hpp"
#include "ipc/events.hpp"
#include "logging/log.hpp"
#include "services/server_control.hpp"
#include "services/server_status_service.hpp"
#include "services/server_wipe_scheduler_service/run.hpp"
#include "services/shutdown_end_watch.hpp"
#include "utils/process_match.hpp"

namespace vam::wipe_run {

namespace {

// Seconds added on top of the countdown itself, so the wait still has room after the timer reaches
// zero.
constexpr std::int64_t kShutdownBuffer = 420;
// Ten checks with a 2 s pause between them give the process about 18 s, since no pause follows the
// last check.
constexpr int kOfflineChecks = 10;
// Twenty readings, each followed by a 0.5 s pause, make up the 10 seconds named in the warning of
// wait_for_offline_status.
constexpr int kStatusReadings = 20;

[[nodiscard]] awaitable<void> sleep_seconds(const ServerWipeSchedulerService& service, double seconds) {
    // Multiplying by a double gives a floating-point duration, which has to be cast back to clock
    // ticks; this is what lets callers pass 0.5.
    co_await sleep_for(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(service.timings.second * seconds));
}

std::int64_t whole_seconds_since(const ServerWipeSchedulerService& service,
                                 std::chrono::steady_clock::time_point start) {
    // A zero or negative second is replaced by one clock tick, because the division below would
    // otherwise divide by zero or count backwards.
    const auto second =
        service.timings.second.count() > 0 ? service.timings.second : std::chrono::steady_clock::duration(1);
    // Dividing two durations yields a plain count rounded towards zero, so 29.9 s elapsed reads as
    // 29.
    return (service.clock.steady() - start) / second;
}

[[nodiscard]] awaitable<bool> process_exists(const std::string& tracking_id) {
    // The id is copied into the lambda, so the scan does not depend on the caller's string.
    co_return co_await blocking([tracking_id] { return server_process_exists(tracking_id); });
}

// The shutdown timer from the settings on a short-lived connection of its own; 10 when unreadable.
[[nodiscard]] awaitable<std::int32_t> shutdown_timer(const ServerWipeSchedulerService& service) {
    co_return co_await blocking([path = service.db_path()]() -> std::int32_t {
        auto conn = database::open_wipe_connection(path);
        if (!conn.ok()) return 10;
        auto settings = database::read_server_shutdown_settings(*conn);
        return settings.ok() ? settings->timer_minutes : 10;
    });
}

bool status_is_offline(const ServerWipeSchedulerService& service, const std::string& tracking_id) {
    auto statuses = service.app().state ? service.app().state->try_get<ServerStatusService>() : nullptr;
    // Without the status service, or without an entry for this id, the answer is "not offline".
    // The caller then uses up its readings and goes on, rather than taking a missing status for a
    // stopped server.
    if (!statuses) return false;
    auto all = statuses->get_all_statuses();
    auto it = all.find(tracking_id);
    return it != all.end() && it->second.status == ServerStatus::Offline;
}

// Completed and ProcessGone let the wipe go on; Cancelled and TimedOut become errors in
// shutdown_server_for_wipe. Completed is kept apart from ProcessGone because the process may still
// be running after the event.
enum class WaitEnd { Completed, ProcessGone, Cancelled, TimedOut };

// Waits for the countdown's end event, with the session's progress every 30 s and a process check
// every 5 s in case the event was missed.
[[nodiscard]] awaitable<WaitEnd> wait_for_shutdown_end(const ServerWipeSchedulerService& service,
                                                       const Profile& profile, database::Connection& conn,
                                                       std::int64_t session_id, ShutdownEndWatch& watch,
                                                       const std::string& shutdown_id, std::int64_t timeout) {
    const auto start = service.clock.steady();
    for (;;) {
        // Each pass waits at most one service second for the event, which sets the pace of the
        // checks below. An empty result means no end has been seen yet.
        if (auto end = co_await watch.wait(service.timings.second)) {
            if (*end == ShutdownEnd::Completed) {
                VAM_LOG_INFO(kLogModule, "[WIPE] Graceful shutdown completed (session: {})", shutdown_id);
                co_return WaitEnd::Completed;
            }
            VAM_LOG_WARN(kLogModule, "[WIPE] Graceful shutdown was cancelled by user (session: {})",
                         shutdown_id);
            co_return WaitEnd::Cancelled;
        }
        const std::int64_t e = whole_seconds_since(service, start);
        // The e > 0 test keeps this from firing during the first second, when 0 % 30 is also 0.
        if (e > 0 && e % 30 == 0) {
            const auto progress = elapsed_progress(e, timeout);
            const auto message = elapsed_message(e);
            (void)co_await record_progress(service, conn, session_id, database::wipe_stage::shutting_down,
                                           progress, message, false);
            (void)ipc::emit::wipe_progress(
                service.app(), WipeProgressEvent{profile.uuid, progress, message,
                                                 std::string(database::wipe_stage::shutting_down)});
        }
        if (e > 0 && e % 5 == 0 && !co_await process_exists(profile.tracking_id)) {
            VAM_LOG_INFO(kLogModule,
                         "[WIPE] Detected server offline via process check (shutdown event may have been "
                         "missed)");
            co_return WaitEnd::ProcessGone;
        }
        // Checked last, so an end event or a vanished process seen in the same pass wins over the
        // timeout. Timeouts are multiples of 60, so a pass at exactly the limit also makes the 5 s
        // process check first.
        if (e >= timeout) {
            VAM_LOG_ERROR(kLogModule, "[WIPE] Graceful shutdown timed out (session: {}, timeout: {}s)",
                          shutdown_id, timeout);
            co_return WaitEnd::TimedOut;
        }
    }
}

// After the end event: the process may linger while it writes its last save.
[[nodiscard]] awaitable<void> wait_for_process_exit(const ServerWipeSchedulerService& service,
                                                    const Profile& profile) {
    // Returns nothing in either case: when the attempts run out, the caller moves on to the status
    // wait just as it does after a confirmed exit.
    for (int attempt = 1; attempt <= kOfflineChecks; ++attempt) {
        if (!co_await process_exists(profile.tracking_id)) {
            VAM_LOG_INFO(kLogModule, "[WIPE] Server verified offline after graceful shutdown");
            co_return;
        }
        VAM_LOG_DEBUG(kLogModule,
                      "[WIPE] Server still running after shutdown event, waiting... (attempt {}/{})", attempt,
                      kOfflineChecks);
        if (attempt < kOfflineChecks) co_await sleep_seconds(service, 2);
    }
}

// The status service follows the process by its own polling; alerts go out on its change.
[[nodiscard]] awaitable<void> wait_for_offline_status(const ServerWipeSchedulerService& service,
                                                      const Profile& profile) {
    // Bounded on purpose, since a status that never turns Offline delays the wipe but does not
    // fail it.
    for (int reading = 1; reading <= kStatusReadings; ++reading) {
        if (status_is_offline(service, profile.tracking_id)) {
            VAM_LOG_INFO(kLogModule,
                         "[WIPE] Status confirmed as Offline - waiting 2 seconds for alerts to propagate");
            co_await sleep_seconds(service, 2);
            co_return;
        }
        co_await sleep_seconds(service, 0.5);
    }
    VAM_LOG_WARN(kLogModule, "[WIPE] Status didn't update to Offline within 10 seconds, proceeding anyway");
}

}  // namespace

std::int64_t shutdown_timeout_seconds(std::int32_t timer_minutes) {
    // Widening to 64 bits before the multiplication keeps a large timer from overflowing. A timer
    // of 5 gives 5 * 60 + 420 = 720 s; a negative one counts as 0 and gives 420 s.
    return static_cast<std::int64_t>(std::max<std::int32_t>(timer_minutes, 0)) * 60 + kShutdownBuffer;
}

std::string elapsed_message(std::int64_t elapsed) {
    // 59 reads "59s elapsed", 60 reads "1m 0s elapsed" and 95 reads "1m 35s elapsed".
    if (elapsed < 60) return "Graceful shutdown in progress... (" + std::to_string(elapsed) + "s elapsed)";
    return "Graceful shutdown in progress... (" + std::to_string(elapsed / 60) + "m " +
           std::to_string(elapsed % 60) + "s elapsed)";
}

// Maps the wait onto the 10 to 25 percent band of the session's progress, starting from the 10
// stored when the shutdown begins. At 360 of 720 s the share is 7.5, cut to 7, so the result is
// 17; at the full timeout it is 25.
std::uint32_t elapsed_progress(std::int64_t elapsed, std::int64_t timeout) {
    const double share =
        timeout > 0 ? static_cast<double>(elapsed) / static_cast<double>(timeout) * 15.0 : 15.0;
    // The upper bound is the largest 32-bit unsigned value less 10, so neither the cast nor the
    // addition below can overflow. The lower bound stops a negative elapsed time from reaching the
    // unsigned cast.
    const double clamped = std::clamp(share, 0.0, 4294967285.0);
    return static_cast<std::uint32_t>(clamped) + 10;
}

bool server_process_exists(const std::string& tracking_id) {
    namespace sm = commands::server_management;
    // Takes a new process snapshot on every call, so the answer is current but costs a scan;
    // coroutines here reach it through process_exists, which moves it off to blocking().
    return sm::find_server_pid(tracking_id, sm::take_game_process_snapshot()).has_value();
}

// Stores stage, percentage and message, then, if push is set, announces them. A Status error means
// the store failed.
[[nodiscard]] awaitable<Status> record_progress(const ServerWipeSchedulerService& service,
                                                database::Connection& conn, std::int64_t session_id,
                                                std::string_view stage, std::uint32_t progress,
                                                std::string message, bool push) {
    auto stored = co_await blocking(
        [&] { return database::update_wipe_session_progress(conn, session_id, stage, progress, message); });
    if (!stored.ok()) co_return stored;
    if (!push) co_return Status{};
    // The event is built from the row as stored, not from the arguments, because the profile's
    // uuid is known only there. If the row can't be read back, the event is skipped and the call
    // still succeeds, as the progress itself is saved.
    if (auto row = co_await read_session(conn, session_id))
        (void)ipc::emit::wipe_progress(service.app(),
                                       WipeProgressEvent{row->profile_uuid, row->progress_percentage,
                                                         row->current_message, row->current_stage});
    co_return Status{};
}

// Closes the session with its error text before the failure event goes out, so listeners are not
// told of a failure that the database doesn't hold. The stored text and the event text are
// separate arguments and may differ.
[[nodiscard]] awaitable<Status> close_as_failed(const ServerWipeSchedulerService& service,
                                                database::Connection& conn, std::int64_t session_id,
                                                const std::string& error, const std::string& event_text) {
    const auto now = service.now_seconds();
    auto closed =
        co_await blocking([&] { return database::complete_wipe_session(conn, session_id, error, now); });
    if (!closed.ok()) co_return err("Failed to mark session as failed");
    (void)ipc::emit::wipe_failed(service.app(), event_text);
    co_return Status{};
}

// Passwords are stripped from the row before it is handed on, so callers and the events they build
// don't carry them. A failed lookup comes back as an empty optional, without its error text.
[[nodiscard]] awaitable<std::optional<ServerWipeSession>> read_session(database::Connection& conn,
                                                                       std::int64_t id) {
    auto row = co_await blocking([&] { return database::find_wipe_session(conn, id); });
    if (!row.ok()) co_return std::nullopt;
    co_return database::without_passwords(std::move(row).value());
}

[[nodiscard]] awaitable<Status> shutdown_server_for_wipe(const ServerWipeSchedulerService& service,
                                                         const Profile& profile,
                                                         const std::optional<std::string>& shutdown_reason,
                                                         database::Connection& conn,
                                                         std::int64_t session_id) {
    auto progress_failed = [](const Status& s) {
        return err("Failed to update wipe session progress: " + s.error());
    };
    // With no process there is nothing to count down; progress is stored and pushed, and the wipe
    // goes on without waiting for the status service.
    if (!co_await process_exists(profile.tracking_id)) {
        VAM_LOG_INFO(kLogModule, "[WIPE] Server is already offline, skipping graceful shutdown");
        auto stored = co_await record_progress(service, conn, session_id, database::wipe_stage::shutting_down,
                                               10, "Server is offline, proceeding to file deletion...", true);
        if (!stored.ok()) co_return progress_failed(stored);
        co_return Status{};
    }
    VAM_LOG_INFO(kLogModule, "[WIPE] Server is online, initiating graceful shutdown");
    auto stored = co_await record_progress(service, conn, session_id, database::wipe_stage::shutting_down, 10,
                                           "Graceful server shutdown in progress...", true);
    if (!stored.ok()) co_return progress_failed(stored);
    const std::string reason = shutdown_reason.value_or("Server wipe");
    VAM_LOG_INFO(kLogModule, "[WIPE] Initiating graceful shutdown for wipe with reason: {}", reason);
    // This value only sizes the wait below and its log line; begin_graceful_shutdown_for is not
    // given it.
    const std::int32_t timer = co_await shutdown_timer(service);

    auto stopper = service.app().state ? service.app().state->try_get<ServerStopper>() : nullptr;
    if (!stopper) co_return err("Failed to initiate graceful shutdown: the server control is not available");
    // Listening starts before the countdown does, so an end announced at once is not missed.
    ShutdownEndWatch watch(service.app().events);
    auto begun = co_await stopper->begin_graceful_shutdown_for(profile.uuid, reason);
    if (!begun.ok()) {
        VAM_LOG_ERROR(kLogModule, "[WIPE] Failed to initiate graceful shutdown: {}", begun.error());
        co_return err("Failed to initiate graceful shutdown: " + begun.error());
    }
    const std::string shutdown_id = *begun;
    // The id exists only once the countdown has begun, so the watch is built first and told
    // afterwards which session it is for.
    watch.watch(shutdown_id);
    const std::int64_t timeout = shutdown_timeout_seconds(timer);
    VAM_LOG_INFO(
        kLogModule,
        "[WIPE] Waiting for shutdown completion event (session: {}, timeout: {}s = {}min countdown + {}s "
        "buffer)",
        shutdown_id, timeout, std::max<std::int32_t>(timer, 0), kShutdownBuffer);
    switch (co_await wait_for_shutdown_end(service, profile, conn, session_id, watch, shutdown_id, timeout)) {
        case WaitEnd::Cancelled:
            co_return err(kCancelledByUser);
        case WaitEnd::TimedOut:
            co_return err("Graceful shutdown timed out after " + std::to_string(timeout) + "s");
        case WaitEnd::Completed:
            // The event reports the end of the countdown, not of the process, so the exit is
            // checked separately before files are touched.
            co_await wait_for_process_exit(service, profile);
            break;
        // The process check has already seen the server gone, so there is no exit left to wait
        // for.
        case WaitEnd::ProcessGone:
            break;
    }
    co_await wait_for_offline_status(service, profile);
    co_return Status{};
}

}  // namespace vam::wipe_run
