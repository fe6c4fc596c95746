#pragma once
// The config scheduler: while the marker config_scheduler_running is set, a loop reads the active
// scheduled changes, stores the due times that are missing, and hands each change whose apply or
// revert time has come to the apply or revert step, one change after another. A pass starts a
// period after the previous one ended; a stop ends a sleeping loop at once.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "database/db_manager.hpp"
#include "ipc/command.hpp"
#include "markers/server_state.hpp"
#include "model/config_scheduler.hpp"
#include "runtime/async_mutex.hpp"
#include "runtime/periodic.hpp"
#include "runtime/result.hpp"
#include "runtime/runtime.hpp"
#include "services/scheduler_loop.hpp"
#include "services/setup_context.hpp"

namespace vam {

// A server's answer to one console command.
struct ConsoleOutcome {
    bool success = false;
    std::string response;
    std::optional<std::string> error;
};

// The RCON manager's run of one console command on one server, recorded in its command history
// under the config scheduler's execution type; implemented by the command layer. Fails when the run
// as a whole failed; none when no result came back for the server.
class ConfigSchedulerConsole {
  public:
    virtual ~ConfigSchedulerConsole() = default;
    [[nodiscard]] virtual awaitable<Result<std::optional<ConsoleOutcome>>> run_on_server(
        std::string profile_uuid, std::string command) = 0;
};

// A refresh of one server's dynamic configuration: whether it answered, with its response or why not.
struct RefreshOutcome {
    bool success = false;
    std::string text;
};

class ConfigSchedulerService : public std::enable_shared_from_this<ConfigSchedulerService> {
  public:
    static constexpr std::chrono::seconds kPeriod{30};

    static constexpr std::int64_t kBackoffSeconds = 300;

    ConfigSchedulerService(ipc::AppHandle app, std::shared_ptr<database::DatabaseManager> db,
                           MarkerManager markers, std::shared_ptr<ConfigSchedulerConsole> console = nullptr);

    // Fails with "Config scheduler service is already running" or the flag's lock error. A start
    // right after a stop leaves one loop: the older one runs no further pass.
    Status start();
    // Fails with "Config scheduler service is not running" or the flag's lock error; a pass under
    // way is finished, a sleep ends at once.
    Status stop();
    bool is_running() const;

    // One pass over the active changes. Its own failures: "Failed to acquire read lock: ..." and
    // "Failed to get scheduled changes: ..."; a change that fails is logged and skipped.
    [[nodiscard]] awaitable<Status> process_scheduled_changes();

    // The evaluation of an apply or revert schedule (database::config_schedule).
    static Result<std::int64_t> calculate_next_run(std::string_view kind, std::string_view schedule_value,
                                                   std::int64_t now);

    // The apply and revert steps of a due change, given the change as the pass read it. The caller
    // holds the change's guard.
    // With `answer_failure` (the commands that apply or revert at once), a run that no target took
    // fails, after the back-off or the new revert time is stored as for the loop.
    [[nodiscard]] awaitable<Status> apply_change(ConfigScheduledChange change, bool answer_failure = false);
    [[nodiscard]] awaitable<Status> revert_change(ConfigScheduledChange change, bool answer_failure = false);
    // The same for a command: waits while the loop works on the change, then works on the row as
    // stored by then (the given one when it can no longer be read).
    [[nodiscard]] awaitable<Status> apply_change_now(ConfigScheduledChange change);
    [[nodiscard]] awaitable<Status> revert_change_now(ConfigScheduledChange change);

    // Tells the server over RCON to reload its DynamicConfig.txt. Fails with "RCON command failed: ".
    [[nodiscard]] awaitable<Result<RefreshOutcome>> send_force_update_dynamic_config(
        std::string profile_uuid);
    // Sets the key in the installation's DynamicConfig.txt; with `apply_immediately` the server is
    // told to reload it (its failure is only logged).
    [[nodiscard]] awaitable<Status> apply_dynamic_config_change(std::string install_path, std::string key,
                                                                std::string value, std::string profile_uuid,
                                                                bool apply_immediately);
    // Takes the key out of the installation's DynamicConfig.txt (a missing file is left alone, and
    // no server is told); with `apply_immediately` the server is told to reload it.
    [[nodiscard]] awaitable<Status> remove_dynamic_config_change(std::string install_path, std::string key,
                                                                 std::string profile_uuid,
                                                                 bool apply_immediately);
    // Refreshes every installed server in the background, one after another.
    void spawn_dynamic_config_broadcast(std::string group_name);

    // Tests shorten the period and set the clock.
    std::chrono::milliseconds period = kPeriod;
    // The folder the global groups' shared files are under; empty: the working directory.
    std::filesystem::path working_dir;
    std::function<std::chrono::system_clock::time_point()> clock = [] {
        return std::chrono::system_clock::now();
    };

  private:
    [[nodiscard]] awaitable<void> run_loop(LoopGeneration::Ticket ticket);
    bool loop_is_current(const LoopGeneration::Ticket& ticket) const;
    std::int64_t now_seconds() const;
    [[nodiscard]] awaitable<void> process_change(const ConfigScheduledChange& change, std::int64_t now);
    // The stored apply (or revert) time, or, when none is stored, the one computed from now, once it
    // is stored; none, after logging why, when it cannot be computed or stored.
    [[nodiscard]] awaitable<std::optional<std::int64_t>> due_time(const ConfigScheduledChange& change,
                                                                  bool revert, std::int64_t now);
    // Calls the apply (or revert) step and logs its failure.
    [[nodiscard]] awaitable<void> hand_on(const ConfigScheduledChange& change, bool revert);
    // The guard that serialises the loop's and a command's work on one change.
    std::shared_ptr<AsyncMutex> change_guard(std::int64_t id);
    // The row as stored now, none when it cannot be read.
    [[nodiscard]] awaitable<std::optional<ConfigScheduledChange>> reread(std::int64_t id);
    [[nodiscard]] awaitable<void> broadcast_force_update_dynamic_config(std::string group_name);

    // Applying, step by step.
    struct ApplyRun;
    [[nodiscard]] awaitable<Status> apply_to_profiles(ApplyRun& run);
    [[nodiscard]] awaitable<Status> apply_to_global_group(ApplyRun& run);
    // Stores the values recorded in this run; nothing when none is new.
    [[nodiscard]] awaitable<Status> store_recorded_values(ApplyRun& run);
    // Reverting, step by step; each target step tells whether anything was restored.
    struct RevertRun;
    struct Restored;
    [[nodiscard]] awaitable<bool> revert_global_group(RevertRun& run);
    [[nodiscard]] awaitable<bool> revert_on_servers(RevertRun& run);
    [[nodiscard]] awaitable<Restored> restore_on_server(RevertRun& run, const std::string& install,
                                                        const std::string& uuid, const ConfigEntry& entry);
    void report_revert(RevertRun& run, const std::string& target, const std::string& shown_target,
                       const ConfigEntry& entry, const Restored& outcome);
    [[nodiscard]] awaitable<Status> finish_revert(const ConfigScheduledChange& change, bool success,
                                                  std::int64_t now);
    [[nodiscard]] awaitable<Status> finish_apply(const ConfigScheduledChange& change, bool success,
                                                 std::int64_t now);
    // One history row (written in the background) and, with `push`, the pushed event.
    void report(const ConfigScheduledChange& change, const std::optional<std::string>& section,
                const std::string& key, const std::string& target, const std::string& action,
                std::optional<std::string> old_value, std::optional<std::string> new_value,
                std::optional<std::string> error, bool push = true);

    ipc::AppHandle app_;
    std::shared_ptr<database::DatabaseManager> db_;
    SchedulerLoop loop_;
    std::shared_ptr<ConfigSchedulerConsole> console_;
    std::mutex guards_m_;
    std::map<std::int64_t, std::shared_ptr<AsyncMutex>> guards_;
};

void build_config_scheduler_service(SetupContext& ctx);
[[nodiscard]] awaitable<void> start_config_scheduler_at_launch(SetupContext ctx);

}  // namespace vam
