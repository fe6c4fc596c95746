#pragma once
// Automated restarts: when a schedule runs next, the schedulers' shared in-memory state, the
// schedule lists, and the commands through which the pages configure a profile's restart schedule.
// The shutdown module reuses the next-run computation and the state.
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "database/automated_restarts.hpp"
#include "database/automated_shutdowns.hpp"
#include "database/db_conn.hpp"
#include "ipc/command.hpp"
#include "model/automated_schedules.hpp"
#include "model/json.hpp"
#include "model/schedule_requests.hpp"
#include "platform/local_time.hpp"
#include "runtime/periodic.hpp"
#include "services/setup_context.hpp"
#include "utils/locked.hpp"

namespace vam::commands::automated_restarts_commands {

// ---- Next run

// What the next-run computation reads of a restart or shutdown schedule row.
struct ScheduleTiming {
    ScheduleType schedule_type = ScheduleType::Weekly;
    std::string_view schedule_value;
    std::string_view time_of_day;  // the row's restart_time or shutdown_time
    std::array<bool, 7> days{};    // Monday first
    std::string_view created_at;   // UTC texts, the interval's fallback anchors
    std::string_view updated_at;
};

// The next run in Unix seconds, none when the schedule has no usable next run. Times of day and
// weekdays are local: a time a clock change skips has no run that day; one it repeats runs at its
// first pass.
std::optional<std::int64_t> calculate_next_schedule_time(const ScheduleTiming& s, std::int64_t now);
// The same, asking the local zone through `zone`: a list of schedules against one `now` shares it.
std::optional<std::int64_t> calculate_next_schedule_time(const ScheduleTiming& s, std::int64_t now,
                                                         platform::LocalTimeMemo& zone);
std::optional<std::int64_t> calculate_next_restart_time(const database::AutomatedRestart& restart,
                                                        std::int64_t now);
ScheduleTiming timing_of(const database::AutomatedRestart& restart);
ScheduleTiming timing_of(const database::AutomatedShutdown& shutdown);

// A schedule's next run as a tick last computed it, and what from: the row's timing fields and the
// time zone, and the time it was computed at.
struct NextRunMemo {
    std::string basis;
    std::int64_t computed_at = 0;
    std::optional<std::int64_t> next;
};
std::string next_run_basis(const ScheduleTiming& timing, std::string_view zone);
// The next run at `now`, taken from `memo` while it still holds and computed (and kept there)
// otherwise. The kept run is the first after the time it was computed at, so while it is still
// ahead and nothing it was computed from changed, no other run comes before it.
std::optional<std::int64_t> memoized_next_run(NextRunMemo& memo, const ScheduleTiming& timing,
                                              std::string basis, std::int64_t now);

// An interval schedule value without a positive `start_time` gets `anchor` as its start, written
// back compactly with sorted keys; none when the text is not such a value (or is already anchored).
std::optional<std::string> normalize_schedule_value(std::string_view schedule_value, std::int64_t anchor);

// "Interval must be at least 1" for an interval value whose `interval` is a number below 1.
Status check_interval_value(std::string_view schedule_value);

// A "HH:MM" time of day (one-digit parts and a leading plus allowed); none when unusable.
struct TimeOfDay {
    int hour = 0;
    int minute = 0;
};
std::optional<TimeOfDay> parse_time_of_day(std::string_view text);

// ---- Scheduler state, in memory only, shared by the schedulers, the executions and the commands.

// The queue entries are model records.
using vam::RestartQueueEntry;
using vam::ShutdownQueueEntry;

// Servers waiting to be started again after their restart, and whether the processor that starts
// them runs: one lock for both, so the processor's decision to stop and an entry's arrival never
// pass each other.
struct StartupQueueEntry {
    std::string profile_uuid;
};
struct StartupQueue {
    std::deque<StartupQueueEntry> entries;
    bool processor_running = false;
};

// A scheduler's enabled rows as its last read found them, under the table's change stamp of that
// read, each with its next run (see memoized_next_run) and the time from which it can be due, and
// the rows in the order of those times. While the stamp and the time zone stay and the clock does
// not go back, a tick reads the stamp alone and judges only the rows that can be due by then.
template <class R>
struct TickRows {
    using Row = R;
    struct Entry {
        Row row;
        NextRunMemo memo;
        std::int64_t check_at = 0;
        std::size_t order = 0;  // in the table's listing, newest first
    };
    std::optional<std::int64_t> stamp;
    bool read = false;
    std::string zone;
    std::int64_t last_now = 0;
    std::unordered_map<std::int64_t, Entry> entries;
    std::set<std::pair<std::int64_t, std::int64_t>> by_check_at;  // (check_at, row id)
};

struct AutomatedSchedulerState {
    Locked<bool> restart_scheduler_running;
    Locked<bool> shutdown_scheduler_running;
    Locked<std::deque<RestartQueueEntry>> restart_queue;
    Locked<std::deque<ShutdownQueueEntry>> shutdown_queue;
    Locked<std::set<std::string>> restarts_in_progress;
    Locked<std::set<std::string>> shutdowns_in_progress;
    // The loop of each scheduler's latest start; a loop replaced by a newer start ends at its next
    // tick.
    LoopGeneration restart_generation;
    LoopGeneration shutdown_generation;
    // Per profile, the run time last queued: a run that is due again at a later tick (its time
    // still within the window) is never queued twice.
    Locked<std::map<std::string, std::int64_t>> restart_runs_queued;
    Locked<std::map<std::string, std::int64_t>> shutdown_runs_queued;
    // What the ticks know of the enabled rows between ticks.
    Locked<TickRows<database::AutomatedRestart>> restart_tick_rows;
    Locked<TickRows<database::AutomatedShutdown>> shutdown_tick_rows;
    Locked<StartupQueue> startup_queue;
};

// The application's one state object of both schedulers, registered before any service is built; a
// handle made without start-up (a tool, a test) registers one itself before it runs a scheduler.
std::shared_ptr<AutomatedSchedulerState> scheduler_state_handle(const ipc::AppHandle& app);
// Registers it with the services at start-up.
void build_automated_scheduler_state(SetupContext& ctx);

// Takes the profile's scheduled (not manual) entries out of a queue, the rest kept in order;
// how many were taken.
template <class Entry>
std::size_t remove_scheduled_entries(std::deque<Entry>& queue, const std::string& profile_uuid) {
    const auto before = queue.size();
    std::erase_if(queue, [&](const Entry& e) { return e.profile_uuid == profile_uuid && !e.is_manual; });
    return before - queue.size();
}

// What `read` makes of a value under its lock, or `prefix` followed by the lock's failure.
template <class T, class F>
auto locked_value(Locked<T>& value, const char* prefix, F read) -> Result<std::invoke_result_t<F, T&>> {
    auto guard = value.lock();
    if (!guard.ok()) return err(prefix + guard.error());
    return read(**guard);
}

// The same, from a queue of the schedulers: a run taken out before it started is forgotten, so
// that a later tick may queue it again under the schedule's new settings.
template <class Entry>
std::size_t remove_scheduled_entries(std::deque<Entry>& queue,
                                     Locked<std::map<std::string, std::int64_t>>& runs_queued,
                                     const std::string& profile_uuid) {
    const std::size_t removed = remove_scheduled_entries(queue, profile_uuid);
    if (removed > 0)
        if (auto runs = runs_queued.lock(); runs.ok()) (*runs)->erase(profile_uuid);
    return removed;
}

// ---- Schedule list

using vam::RestartConfigSummary;

// Every restart schedule, newest first, with its profile's name ("Unknown Profile" when none has
// its uuid) and, for an enabled one, its next run after `now`.
[[nodiscard]] awaitable<Result<std::vector<RestartConfigSummary>>> list_restart_configs_with_next_time(
    std::shared_ptr<DbConn> db, std::int64_t now);
[[nodiscard]] awaitable<Result<std::vector<RestartConfigSummary>>> list_restart_configs_with_next_time(
    std::shared_ptr<DbConn> db);

// ---- Commands

using Db = ipc::State<DbConn>;

inline constexpr const char* kStartupUpdateConflict =
    "Cannot enable 'Update Before Start' in automated restarts while it is already enabled in startup "
    "settings for this profile. Please disable it in startup settings first.";

}  // namespace vam::commands::automated_restarts_commands
