#pragma once
// The automatic update service: the shared state of every update operation (running sessions, the
// check schedule, mod updates waiting to be recorded, the copy queue, alert texts, the server-cache
// lock) and the update check of one server: the shared SteamCMD cache refreshed and its build
// compared with the installed one, the mods compared with their newest releases on the mod web
// service, with progress pushed to the pages. One object is registered at start-up; every task
// holds a shared pointer to it, so all of them see one state.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "database/db_conn.hpp"
#include "database/settings.hpp"
#include "ipc/command.hpp"
#include "markers/server_state.hpp"
#include "model/auto_update.hpp"
#include "model/profile.hpp"
#include "runtime/async_mutex.hpp"
#include "runtime/change_signal.hpp"
#include "runtime/clock.hpp"
#include "runtime/periodic.hpp"
#include "runtime/runtime.hpp"
#include "services/alert_queue.hpp"
#include "services/auto_update_service/build_ids.hpp"
#include "services/auto_update_service/check_progress.hpp"
#include "services/auto_update_service/mod_check.hpp"
#include "services/auto_update_service/stages.hpp"
#include "services/auto_update_service/steam_cache.hpp"
#include "services/http_client.hpp"
#include "services/long_work.hpp"
#include "services/server_control.hpp"
#include "services/server_status_service.hpp"
#include "services/setup_context.hpp"
#include "services/shutdown_end_watch.hpp"
#include "utils/locked.hpp"

namespace vam {

// Copies from the server cache into installations take turns: profiles in order of arrival, the one
// copying at the front until it lets go.
struct FileCopyQueue {
    std::deque<std::string> queue;
    std::optional<std::string> copying;
};

// The waits of update sessions and their housekeeping; tests shorten them.
struct UpdateTimings {
    std::chrono::steady_clock::duration queue_poll = std::chrono::milliseconds(500);
    std::chrono::steady_clock::duration copy_retry_pause = std::chrono::seconds(5);
    // Between Offline and Updating once the server is down.
    std::chrono::steady_clock::duration offline_to_updating = std::chrono::seconds(2);
    std::chrono::steady_clock::duration shutdown_tick = std::chrono::seconds(1);
    std::chrono::steady_clock::duration shutdown_verify_pause = std::chrono::seconds(2);
    std::chrono::steady_clock::duration alert_clear_delay = std::chrono::seconds(60);
    std::chrono::steady_clock::duration expiry_period = std::chrono::seconds(300);
    std::int64_t expiry_age_seconds = 1800;
    // One robocopy attempt may not run longer, so a running session always comes to an end.
    std::chrono::milliseconds robocopy_limit = std::chrono::hours(2);
    // Unix seconds of the sessions and milliseconds of the reported next check.
    Clock clock;
    // The check loop: one minute of its interval, and its wait after unreadable settings.
    std::chrono::steady_clock::duration loop_minute = std::chrono::minutes(1);
    std::chrono::steady_clock::duration settings_retry = std::chrono::seconds(60);
    // The update before a start: a cache manifest younger than this is not refreshed again.
    std::chrono::seconds manifest_fresh_age{300};
    std::chrono::steady_clock::duration pre_start_announce_pause = std::chrono::milliseconds(500);
    std::chrono::steady_clock::duration pre_start_copy_pause = std::chrono::seconds(2);
    // How often a copy left running by an earlier run of the application is looked for.
    std::chrono::steady_clock::duration leftover_copy_poll = std::chrono::seconds(1);
};

// One check cycle refreshes the shared server cache once; the later profiles of the cycle compare
// with that refresh.
struct CycleCacheRefresh {
    bool refreshed = false;
    // The refresh failed and left no cache to compare with (SteamCMD not installed, above all): the
    // later profiles of the cycle fail the same way without running SteamCMD again, and the failure
    // is logged once for the cycle, not once per profile.
    std::optional<std::string> failure;
    std::atomic<bool> failure_logged{false};
};

// The task of one running update session. A cancel flags it; the task stops at its next step.
struct UpdateRun {
    // Set under the same database hold as the session row's insert, so housekeeping that reads the
    // row always finds it owned (it reads through that connection too).
    std::atomic<std::int64_t> session_id{0};
    std::atomic<bool> cancel_requested{false};
    std::uint64_t alert_stamp = 0;
    // The graceful shutdown this task began (not one it joined): cancelled when the task stops early.
    Locked<std::optional<std::string>> own_shutdown;
    // Set when the session starts the server itself: until then every other start is refused.
    std::atomic<bool> starting_server{false};
    // Its place among the long work under way, for as long as the run lives.
    LongWorkRegistry::Guard work;
};

// An alert context with the stamp of its store, so a delayed clear removes only its own.
struct StoredAlertContext {
    UpdateAlertContext context;
    std::uint64_t stamp = 0;
};

// The game part of a check: whether the cache holds a newer build, with both ids (none when the
// builds were not compared).
struct GameUpdateAnswer {
    bool has_update = false;
    std::optional<std::string> current_build_id;
    std::optional<std::string> new_build_id;
};

class AutoUpdateService : public UpdateAlertInfo,
                          public ShutdownUpdateService,
                          public std::enable_shared_from_this<AutoUpdateService> {
  public:
    AutoUpdateService(ipc::AppHandle app, std::shared_ptr<DbConn> db,
                      std::shared_ptr<ServerStatusService> status_service, MarkerManager markers,
                      std::shared_ptr<HttpClient> http_client, std::shared_ptr<AsyncMutex> cache_update_lock,
                      std::shared_ptr<LaunchOptionsFile> launch_options);

    // The `auto_update_running` marker (false when it cannot be read).
    bool is_running();
    // When the loop runs its next cycle, in Unix milliseconds; none while a cycle runs or the service
    // is stopped.
    std::optional<std::uint64_t> get_next_check();

    // ---- The update check of one server. A failure of the game part or of the mod part is logged
    // and leaves that part empty; only a missing profile or unreadable profiles or settings fail.
    // With `cycle`, the cache is refreshed only by the first check of the cycle that succeeds.
    [[nodiscard]] awaitable<Result<UpdateCheckResult>> check_for_updates(
        std::string profile_uuid, std::shared_ptr<CycleCacheRefresh> cycle = nullptr);
    // Refreshes the cache (holding `cache_update_lock` from the removal of the old cache manifest to
    // the reading of the new one) and compares the cache's build with the installation's.
    [[nodiscard]] awaitable<Result<GameUpdateAnswer>> check_game_update(
        Profile profile, std::shared_ptr<CycleCacheRefresh> cycle = nullptr);
    // The mods of the server's launch options with a newer release than the one recorded.
    [[nodiscard]] awaitable<Result<std::vector<ModUpdateInfo>>> check_mod_updates(std::string profile_uuid);
    // One SteamCMD run into <cache_dir>/ark_server on the blocking pool, in its turn on the SteamCMD
    // folder. The caller holds `cache_update_lock`.
    [[nodiscard]] awaitable<Status> update_steam_cache(std::string profile_uuid, std::string cache_dir);

    // ---- The check loop. A start refuses a running or disabled service; each start begins a new
    // generation of the loop, and a stop wakes the waiting loop, which then ends at once, so one loop
    // runs at a time.
    [[nodiscard]] awaitable<Status> start();
    Status stop();
    // Moves the reported next check only (the loop keeps its wait); refused while a cycle runs.
    void reschedule_next_check(std::int32_t minutes);
    [[nodiscard]] awaitable<void> update_loop(LoopGeneration::Ticket ticket);
    // Checks every Online profile that is not excluded, busy or being wiped, then starts the updates.
    [[nodiscard]] awaitable<Status> run_check_cycle();
    // The loops alive now (one after any sequence of starts and stops, none once stopped).
    int loops_alive() const { return loops_alive_.load(); }

    // ---- The update before a server start: checks the profile and applies what it finds, shutting
    // nothing down and starting nothing. true when an update was applied.
    [[nodiscard]] awaitable<Result<bool>> run_pre_start_update(std::string profile_uuid,
                                                               std::string trigger_source) override;
    // The profile's files are being replaced now: a pre-start update of it runs, or its session
    // waits for or holds the copy slot.
    bool files_being_updated(const std::string& profile_uuid) override;
    // The latest pre-start copy of the profile failed after it had replaced files.
    bool installation_left_mixed(const std::string& profile_uuid) override;
    // An update of the profile was interrupted while it copied files into the installation (the
    // application ended meanwhile): its files are to be verified before the next start.
    bool needs_verification(const std::string& profile_uuid) override;
    // A verification or a complete copy made the installation whole again.
    void files_verified(const std::string& profile_uuid) override;

    // ---- Stages of a running session.
    // Sets the in-memory session's stage, writes the whole session to its active row and pushes
    // "auto_update_progress" with `message`. No session in memory: nothing happens.
    [[nodiscard]] awaitable<Status> set_stage(std::string profile_uuid, std::string stage,
                                              std::string message);
    // The running session of a profile with its stage's text and percentage; memory only.
    std::optional<AutoUpdateProgress> update_stage_description(const std::string& profile_uuid);
    // "[PROFILE: name (uuid)] [TRACKING: id]", or "[PROFILE: unknown (uuid)]".
    std::string profile_label(const std::string& profile_uuid);
    // The same label from a row already read.
    static std::string profile_label(const Profile& profile);
    // The profile label, with " [SESSION: id]" while the profile has a running session.
    std::string session_log_label(const std::string& profile_uuid);

    // ---- Update sessions: start, run, finish. A profile with a running session or a pre-start
    // update is refused ("Update already in progress for this profile"), as is an unknown type.
    [[nodiscard]] awaitable<Status> start_update_process(std::string profile_uuid, std::string update_type,
                                                         std::vector<ModUpdateInfo> mods,
                                                         std::optional<std::string> previous_build_id,
                                                         std::optional<std::string> new_build_id);
    [[nodiscard]] awaitable<void> run_update_task(std::string profile_uuid, std::string update_type,
                                                  std::shared_ptr<UpdateRun> run);
    [[nodiscard]] awaitable<Status> execute_update_process(std::string profile_uuid, std::string update_type,
                                                           std::shared_ptr<UpdateRun> run);
    [[nodiscard]] awaitable<void> finish_update_session(std::string profile_uuid, bool success,
                                                        std::optional<std::string> error,
                                                        std::shared_ptr<UpdateRun> run);
    // The shutdown phase: the graceful shutdown with the update warning, then the wait until the
    // server is down.
    [[nodiscard]] awaitable<Status> shutdown_and_wait(std::string profile_uuid, std::string update_type,
                                                      std::shared_ptr<UpdateRun> run);
    // Its wait: the session's end by its events, with the countdown's progress each tick, until the
    // server is seen offline or the countdown's time with a margin has passed.
    [[nodiscard]] awaitable<Status> wait_for_update_shutdown(std::string profile_uuid, std::string session_id,
                                                             std::int64_t minutes, ShutdownEndWatch& watch,
                                                             std::shared_ptr<UpdateRun> run);

    // ---- The copy of the server cache into one installation, one profile at a time in the whole
    // application, verified by build id, three attempts.
    // With a run, a cancel of it ends the wait for the slot and prevents the copy.
    // `files_changed`, when given, tells whether any attempt replaced files of the installation.
    [[nodiscard]] awaitable<Status> copy_cache_to_server(
        std::string profile_uuid, std::shared_ptr<UpdateRun> run = nullptr,
        std::shared_ptr<std::atomic<bool>> files_changed = nullptr);
    static void release_copy_slot(Locked<FileCopyQueue>& queue, const std::string& profile_uuid);
    // Releases and wakes the next profile in the queue.
    void release_copy_slot(const std::string& profile_uuid);

    // ---- Housekeeping.
    bool has_active_session(const std::string& profile_uuid) const override;
    std::optional<UpdateSessionProgress> get_session_progress(const std::string& profile_uuid) const override;
    std::optional<UpdateAlertContext> get_alert_context(const std::string& profile_uuid) const override;
    // Returns the stamp of the stored record.
    std::uint64_t store_alert_context(const std::string& profile_uuid, UpdateAlertContext context);
    // After the clear delay, removes the profile's context if it is still the one of `stamp`.
    void clear_alert_context(const std::string& profile_uuid, std::uint64_t stamp);
    // The clear itself: true when the record of `stamp` was there and is gone.
    bool drop_alert_context(const std::string& profile_uuid, std::uint64_t stamp);
    // Closes the profile's active row as cancelled and stops its running task at its next step.
    [[nodiscard]] awaitable<Status> cancel_update(std::string profile_uuid);
    // Closes rows left active by an earlier run of the application ("interrupted"); rows of a task
    // that runs here are left alone. A row whose copy still runs is closed too, and its files count
    // as being updated until the copy has ended; a row that may have copied files leaves its
    // profile to be verified before the next start.
    [[nodiscard]] awaitable<Status> cleanup_stuck_sessions();
    [[nodiscard]] awaitable<void> close_interrupted_session(AutoUpdateSession session, bool copy_seen);
    [[nodiscard]] awaitable<void> release_after_leftover_copy(std::string profile_uuid,
                                                              std::string install_path);
    // A copying tool runs with the installation as an argument.
    static bool copy_into_running(const std::string& install_path);
    // One pass of the expiry: cancels active rows older than the age limit whose task does not run
    // here.
    [[nodiscard]] awaitable<void> expire_timed_out_sessions_once();
    // The server-status listener: an Offline server's pending mod updates go to the mod storage.
    void on_server_status_changed(const std::string& payload);
    [[nodiscard]] awaitable<void> update_cached_mod_timestamps(std::string tracking_id);

    std::int64_t unix_now() const;
    // The server's own process is not there (a fresh look at the process table).
    bool server_process_gone(const Profile& profile) const;
    // Offline for the profile's server, but only once its process is gone: a server left running by a
    // cancelled or failed update keeps its status.
    [[nodiscard]] awaitable<void> set_offline_if_gone(std::string profile_uuid);
    // The task of the profile's running session, if any.
    std::shared_ptr<UpdateRun> running_task(const std::string& profile_uuid);

    // ---- The shared state.
    ipc::AppHandle app_handle;
    // The server control's object of type T registered in the application's state; none without one.
    template <class T>
    std::shared_ptr<T> port() const {
        return app_handle.state ? app_handle.state->try_get<T>() : nullptr;
    }
    std::shared_ptr<DbConn> db;  // the service's own connection
    std::shared_ptr<ServerStatusService> status_service;
    MarkerManager marker_manager;
    std::shared_ptr<HttpClient> http_client;
    mutable Locked<std::map<std::string, AutoUpdateSession>> active_sessions;
    Locked<bool> check_in_progress{false};
    Locked<std::optional<std::uint64_t>> next_check_at;
    Locked<std::map<std::string, std::vector<ModUpdateInfo>>> pending_mod_updates;
    Locked<FileCopyQueue> file_copy_queue;
    // The update texts of a profile's alerts while its update runs.
    mutable Locked<std::map<std::string, StoredAlertContext>> alert_contexts;
    std::atomic<std::uint64_t> alert_context_stamps{0};
    // The tasks of running sessions, by profile uuid: entered with the refusal in one locked step.
    Locked<std::map<std::string, std::shared_ptr<UpdateRun>>> update_runs;
    // Wakes the profiles waiting for the copy slot when it is released.
    ChangeSignal copy_slot_released;
    // The server-cache lock that installations share: one writer of the cache at a time.
    std::shared_ptr<AsyncMutex> cache_update_lock;
    Locked<std::optional<std::uint64_t>> status_listener_id;
    std::shared_ptr<LaunchOptionsFile> launch_options;  // the arguments the mod check looks at

    // Profiles whose latest pre-start copy failed after replacing files.
    Locked<std::set<std::string>> mixed_installations;
    // Profiles whose interrupted update left a copy running (started by an earlier run of the
    // application, so nothing here ends it): no start until the copy has ended.
    Locked<std::set<std::string>> copies_outliving_sessions;
    Locked<std::set<std::string>> unverified_installations;

    // Injected by tests; the product uses the defaults.
    auto_update::CacheUpdateLimits cache_limits;
    CurseForgeLimits curseforge_limits;
    UpdateTimings timings;

  private:
    std::uint64_t now_ms() const;
    bool loop_current(const LoopGeneration::Ticket& ticket);
    // Ends the loop of `ticket` when it is still the current one: flag cleared, no next check.
    void end_loop(const LoopGeneration::Ticket& ticket);

    std::mutex start_m_;  // a start's tests and its set are one step, and so is a stop
    LoopGeneration loop_generation_;
    std::shared_ptr<WakeSignal> loop_wake_ = std::make_shared<WakeSignal>();
    std::atomic<int> loops_alive_{0};
};

// At launch: the service is started once, at once; a failure is printed.
[[nodiscard]] awaitable<void> start_auto_update_service_at_launch(SetupContext ctx);

// The launch-time task that cancels timed-out sessions: one pass at once, then one per period, for
// the life of the process.
[[nodiscard]] awaitable<void> expire_timed_out_update_sessions(std::shared_ptr<AutoUpdateService> service);

// Launch tasks: rows left active by an earlier run closed as interrupted (failures printed), and the
// expiry of timed-out sessions.
[[nodiscard]] awaitable<void> cleanup_stuck_update_sessions_at_launch(SetupContext ctx);
[[nodiscard]] awaitable<void> expire_timed_out_update_sessions_at_launch(SetupContext ctx);

// Set-up: the service on a connection of its own, sharing the server-cache lock of the SteamCMD runs.
// With the registered launch options file; registered under its own type, as the alerts' update
// info and as the server control's update service.
void build_auto_update_service(SetupContext& ctx);

}  // namespace vam
