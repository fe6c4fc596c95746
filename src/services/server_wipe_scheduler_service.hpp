#pragma once
// The wipe scheduler: while the marker wipe_scheduler_running is set, a loop looks at the enabled
// wipe schedules once a period, gives each without a next run one, runs every due one to its end
// (the wipe run), moves its run times on, and carries the sessions the operator confirmed
// ("deleting") through the deletion. Wipes run strictly one after another, awaited by the loop.
// When-to-run is services/server_wipe_scheduler_service/timing.hpp.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "database/db_manager.hpp"
#include "ipc/command.hpp"
#include "markers/server_state.hpp"
#include "model/profile.hpp"
#include "model/server_wipe.hpp"
#include "runtime/clock.hpp"
#include "runtime/result.hpp"
#include "runtime/runtime.hpp"
#include "services/scheduler_loop.hpp"
#include "services/server_wipe_scheduler_service/timing.hpp"

namespace vam {

struct SetupContext;

// The lengths of a wipe's waits. Every wait is a count of `second`, so a test runs them in
// milliseconds; the loop's own period is apart.
struct WipeTimings {
    std::chrono::steady_clock::duration second = std::chrono::seconds(1);
    std::chrono::steady_clock::duration period = std::chrono::seconds(60);
};

class ServerWipeSchedulerService : public std::enable_shared_from_this<ServerWipeSchedulerService> {
  public:
    // Without an application or database: the commands' clock and running flag only.
    explicit ServerWipeSchedulerService(MarkerManager markers);
    ServerWipeSchedulerService(ipc::AppHandle app, std::shared_ptr<database::DatabaseManager> db,
                               MarkerManager markers);
    ~ServerWipeSchedulerService();

    // Fails with "Wipe scheduler service is already running" or the flag's lock error. A start
    // right after a stop leaves one loop.
    Status start();
    // Fails with "Wipe scheduler service is not running"; a pass under way is finished, a sleep
    // ends at once.
    Status stop();
    // The marker wipe_scheduler_running; false when its lock is broken.
    bool is_running() const { return MarkerManager::read_flag(markers_.wipe_scheduler_running); }

    // One pass over the enabled schedules; its failure ends the pass, a schedule's is only logged.
    [[nodiscard]] awaitable<Status> process_scheduled_wipes();
    // One pass over the confirmed sessions (stage "deleting").
    [[nodiscard]] awaitable<Status> process_confirmed_wipes();
    // The run times of a schedule after a successful run, stamped with the pass's now.
    [[nodiscard]] awaitable<Status> update_schedule_execution_times(ServerWipeSchedule schedule,
                                                                    std::int64_t now);
    // One whole wipe of the schedule's server: shutdown, deletion, map change, restart, session.
    [[nodiscard]] awaitable<Status> execute_scheduled_wipe(ServerWipeSchedule schedule);
    // At launch, before the first command is answered: the sessions an earlier run of the application left
    // active ended with it. Each is closed as "interrupted" and its schedule moved on as after a run, so a
    // wipe that already began (a one-time one above all) is never run again by itself. A session
    // the operator confirmed whose deletion has not begun is left to the confirmed pass.
    [[nodiscard]] awaitable<void> close_interrupted_sessions();

    // The clock in whole seconds since 1970-01-01 UTC.
    std::int64_t now_seconds() const { return clock.unix_seconds(); }
    const MarkerManager& markers() const { return markers_; }
    const ipc::AppHandle& app() const { return app_; }
    const std::string& db_path() const;

    Clock clock;
    WipeTimings timings;

  private:
    [[nodiscard]] awaitable<void> run_loop(LoopGeneration::Ticket ticket);
    [[nodiscard]] awaitable<void> run_due_schedule(const ServerWipeSchedule& schedule, std::int64_t now);
    [[nodiscard]] awaitable<Status> process_confirmed_session(database::Connection& conn,
                                                              const ServerWipeSession& session);
    // The outcome of the session's deletion when it already ran in this application's life (the
    // error of a failed one), so that a pass after a failed completion never deletes again.
    std::optional<std::optional<std::string>> operations_outcome(std::int64_t session_id);
    void remember_operations(std::int64_t session_id, std::optional<std::string> error);
    void forget_operations(std::int64_t session_id);
    // Ends a confirmed session as failed with `error`, then pushes "wipe_failed" with `event_text`.
    [[nodiscard]] awaitable<Status> fail_confirmed(database::Connection& conn, std::int64_t session_id,
                                                   const std::string& error, const std::string& event_text);
    [[nodiscard]] awaitable<Status> complete_confirmed(database::Connection& conn,
                                                       const ServerWipeSession& session,
                                                       const ServerWipeSchedule& schedule,
                                                       const Profile& profile);

    ipc::AppHandle app_;
    std::shared_ptr<database::DatabaseManager> db_;
    MarkerManager markers_;
    SchedulerLoop loop_;
    std::uint64_t confirmed_listener_ = 0;
    std::atomic<bool> confirmed_pending_{false};  // a confirmation since the sessions were last read
    std::mutex ran_m_;
    std::map<std::int64_t, std::optional<std::string>> operations_ran_;  // deleted, not yet closed
};

void build_server_wipe_scheduler_service(SetupContext& ctx);
void stop_server_wipe_scheduler_service(const ipc::AppHandle& app);
// A launch step: closes the sessions an earlier run left active (see close_interrupted_sessions).
[[nodiscard]] awaitable<void> close_interrupted_wipe_sessions_at_launch(SetupContext ctx);
[[nodiscard]] awaitable<void> start_server_wipe_scheduler_at_launch(SetupContext ctx);

}  // namespace vam
