#pragma once
// Runs the scheduled in-game events: while the marker event_scheduler_running is set, a loop that
// passes over the active, not ended events every period (the first pass at once) starts those whose
// start has come (their mod ids join each target's `mods` launch argument) and ends those whose end
// has come (the ids leave it unless another running event on that server lists them), with a
// graceful shutdown of each target when the event asks for one. Every outcome on a server is a
// history row and an "event-scheduler-action" event. The launch options and the shutdowns belong to
// the command layer and are handed in.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "database/db_manager.hpp"
#include "ipc/command.hpp"
#include "markers/server_state.hpp"
#include "model/event_scheduler.hpp"
#include "model/profile.hpp"
#include "model/shutdown_sessions.hpp"
#include "runtime/async_mutex.hpp"
#include "runtime/periodic.hpp"
#include "runtime/result.hpp"
#include "runtime/runtime.hpp"
#include "services/scheduler_loop.hpp"
#include "services/started_event_release.hpp"

namespace vam {

// What the scheduler does on a server, implemented by the command layer.
class EventServerWork {
  public:
    virtual ~EventServerWork() = default;
    // The `mods` edits of the server's launch options (each takes the file's lock).
    virtual Status add_mod_ids(const std::string& install_path, const std::vector<std::string>& mod_ids) = 0;
    virtual Status remove_mod_ids(const std::string& install_path,
                                  const std::vector<std::string>& mod_ids) = 0;
    virtual Result<std::vector<commands::server_management::ShutdownSession>> active_shutdown_sessions() = 0;
    // Begins the graceful shutdown of one server; the session id.
    [[nodiscard]] virtual awaitable<Result<std::string>> begin_shutdown(std::string profile_uuid,
                                                                        std::string reason,
                                                                        bool restart_on_complete) = 0;
};

class EventSchedulerService : public StartedEventRelease,
                              public std::enable_shared_from_this<EventSchedulerService> {
  public:
    static constexpr std::chrono::seconds kPeriod{30};

    EventSchedulerService(ipc::AppHandle app, std::shared_ptr<database::DatabaseManager> db,
                          MarkerManager markers, std::shared_ptr<EventServerWork> servers);

    // Fails with "Event scheduler service is already running" or the flag's lock error. A start
    // after a stop leaves exactly one loop: the older one runs no further pass.
    Status start();
    // Fails with "Event scheduler service is not running"; a sleeping loop ends at once.
    Status stop();
    bool is_running() const;

    // One pass over the pending events; its error is the pass's own ("Failed to acquire read lock:
    // ...", "Failed to get pending events: ...").
    [[nodiscard]] awaitable<Status> process_pending_events();
    [[nodiscard]] awaitable<Status> process_event_start(ScheduledEvent event);
    [[nodiscard]] awaitable<Status> process_event_end(ScheduledEvent event);
    // Logs and records its outcome itself; never fails toward the caller.
    [[nodiscard]] awaitable<void> trigger_event_shutdown(ScheduledEvent event, std::string profile_uuid,
                                                         bool restart, std::string reason);
    // Takes a started, not ended event's ids back off its servers (protection applied, no shutdown)
    // before its row is disabled, deleted or redefined.
    [[nodiscard]] awaitable<Status> release_started_event(ScheduledEvent event) override;

    // The event's target servers: its list (exact uuids, profile order), else every profile.
    static Result<std::vector<Profile>> resolve_event_profiles(database::DatabaseManager& db,
                                                               const ScheduledEvent& event);

    // How many events have a guard now: those a pass or a command is working on.
    std::size_t guarded_event_count() const;

    // Tests shorten the period and set the clock.
    std::chrono::milliseconds period = kPeriod;
    std::function<std::chrono::system_clock::time_point()> clock = [] {
        return std::chrono::system_clock::now();
    };

  private:
    [[nodiscard]] awaitable<void> run_loop(LoopGeneration::Ticket ticket);
    bool loop_is_current(const LoopGeneration::Ticket& ticket) const;
    std::int64_t now_seconds() const;
    // The guard that serialises the loop's and a command's work on one event.
    std::shared_ptr<AsyncMutex> event_guard(std::int64_t id);
    // Takes the ids no other running event needs on each server off the servers; with `shutdown`,
    // the end's shutdown follows on each server.
    [[nodiscard]] awaitable<Status> remove_from_servers(const ScheduledEvent& event, bool shutdown);
    [[nodiscard]] awaitable<void> record(const ScheduledEvent& event, const std::string& profile_uuid,
                                         const std::string& action,
                                         std::optional<std::vector<std::string>> mod_ids,
                                         std::optional<std::string> error);

    ipc::AppHandle app_;
    std::shared_ptr<database::DatabaseManager> db_;
    SchedulerLoop loop_;
    std::shared_ptr<EventServerWork> servers_;
    // The guards of the events being worked on now. An entry leaves with the last holder or waiter
    // of its guard, so the table never grows with the ids of events long done with.
    struct EventGuards {
        std::mutex m;
        std::map<std::int64_t, std::weak_ptr<AsyncMutex>> by_id;
    };
    std::shared_ptr<EventGuards> guards_ = std::make_shared<EventGuards>();
};

// The pushed "event-scheduler-action"; a failed push is dropped.
void emit_event_scheduler_action(const ipc::AppHandle& app, const ScheduledEvent& event,
                                 const std::string& profile_uuid, const std::string& action,
                                 const std::optional<std::string>& error_message);
// A "failed" history row; a database error reads "Failed to log history: ...".
Status log_event_failure(database::Connection& conn, std::int64_t event_id, const std::string& event_name,
                         const std::string& profile_uuid, const std::string& error_message, std::int64_t now);

}  // namespace vam
