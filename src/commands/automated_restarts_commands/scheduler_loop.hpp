#pragma once
// The one scheduler loop of both kinds of schedule, restarts and shutdowns. A kind names its log
// module and words, its state (running flag, queue, in-progress sets, the run times it queued, its
// loop generation), how its rows are listed and timed, and the task that carries one run out:
//
//   struct RestartKind {
//       using Entry = RestartQueueEntry;
//       static constexpr const char* kModule = "commands::automated_restarts_commands";
//       ...
//   };
//
// Every tick queues the enabled schedules due within the window, then starts each queued entry
// whose profile is free. Only the loop of the latest launch runs: one replaced by a newer launch
// ends at its next tick and leaves the running flag to the new one.
#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "commands/automated_restarts_commands/scheduling.hpp"
#include "database/db_manager.hpp"
#include "logging/log.hpp"
#include "platform/environment.hpp"
#include "runtime/periodic.hpp"
#include "utils/console.hpp"

namespace vam::commands::automated_restarts_commands::detail {

// Where a schedule has no next run, the tick looks at it again after this long.
inline constexpr std::int64_t kNoRunRecheckSeconds = 3600;

// The rows a tick reads: none when the table's stamp is still `known`.
template <class Row>
struct TickRead {
    std::optional<std::int64_t> stamp;
    std::optional<std::vector<Row>> rows;
};

// A schedule whose next run lies within the window.
struct DueRun {
    std::string profile_uuid;
    std::int64_t next = 0;
    std::size_t order = 0;
};

// Computes the entry's next run at `now` (from its memo while that holds), files it under the time
// from which it can be due, and adds it to `due` when its run lies within the window.
template <class Rows>
void judge_tick_row(Rows& rows, std::int64_t id, typename Rows::Entry& entry, std::string_view zone,
                    std::int64_t now, std::vector<DueRun>& due) {
    const ScheduleTiming timing = timing_of(entry.row);
    const auto next = memoized_next_run(entry.memo, timing, next_run_basis(timing, zone), now);
    entry.check_at = next ? *next : now + kNoRunRecheckSeconds;
    rows.by_check_at.insert({entry.check_at, id});
    if (next && *next >= now && *next <= now + kDueWindowSeconds)
        due.push_back({entry.row.profile_uuid, *next, entry.order});
}

// The runs due at `now`, in the table's order. Rows read anew replace the known ones (keeping the
// memos of the same ids); another zone or a clock set back judges every row again; otherwise only
// the rows whose time has come are judged.
template <class Row>
std::vector<DueRun> due_runs(TickRows<Row>& rows, TickRead<Row> read, const std::string& zone,
                             std::int64_t now) {
    const bool judge_all = read.rows || !rows.read || zone != rows.zone || now < rows.last_now;
    if (read.rows) {
        std::unordered_map<std::int64_t, typename TickRows<Row>::Entry> entries;
        entries.reserve(read.rows->size());
        for (std::size_t i = 0; i < read.rows->size(); ++i) {
            Row& row = (*read.rows)[i];
            auto& entry = entries[row.id];
            if (auto old = rows.entries.find(row.id); old != rows.entries.end())
                entry.memo = std::move(old->second.memo);
            entry.row = std::move(row);
            entry.order = i;
        }
        rows.entries = std::move(entries);
        rows.read = true;
    }
    rows.stamp = read.stamp;
    rows.zone = zone;
    rows.last_now = now;
    std::vector<DueRun> due;
    if (judge_all) {
        rows.by_check_at.clear();
        for (auto& [id, entry] : rows.entries) judge_tick_row(rows, id, entry, zone, now, due);
    } else {
        std::vector<std::int64_t> come;
        const std::int64_t horizon = now + kDueWindowSeconds;
        while (!rows.by_check_at.empty() && rows.by_check_at.begin()->first <= horizon) {
            come.push_back(rows.by_check_at.begin()->second);
            rows.by_check_at.erase(rows.by_check_at.begin());
        }
        for (std::int64_t id : come) judge_tick_row(rows, id, rows.entries.at(id), zone, now, due);
    }
    std::sort(due.begin(), due.end(), [](const DueRun& a, const DueRun& b) { return a.order < b.order; });
    return due;
}

template <class Kind>
[[nodiscard]] awaitable<Status> check_due(ipc::AppHandle app,
                                          std::shared_ptr<database::DatabaseManager> db_manager,
                                          std::int64_t now) {
    auto state = scheduler_state_handle(app);
    const std::string zone = platform::get_env("TZ").value_or("");
    using Row = typename Kind::TickRowsType::Row;
    std::optional<std::int64_t> known;
    {
        auto rows = Kind::tick_rows(*state).lock();
        if (!rows.ok()) co_return err("Lock error: " + rows.error());
        if ((*rows)->read) known = (*rows)->stamp;
    }
    // The stamp, right here when the read connection is free; the rows, when it changed, on the
    // blocking pool, with the stamp read first: a change made between the two reads leaves a stamp
    // older than the rows, and the next tick reads them again.
    auto listed = [](auto r) -> decltype(r) {
        if (!r.ok()) return err(std::string("Failed to list ") + Kind::kNoun + "s: " + r.error());
        return r;
    };
    auto stamp = co_await db_manager->read_now(
        [listed](database::Connection& c) { return listed(Kind::table().change_stamp(c)); });
    if (!stamp.ok()) co_return err(stamp.take_error());
    TickRead<Row> read{*stamp, std::nullopt};
    if (!*stamp || *stamp != known) {
        auto rows = co_await db_manager->read([listed](database::Connection& c) {
            return listed([&]() -> Result<TickRead<Row>> {
                VAM_TRY(auto stamp, Kind::table().change_stamp(c));
                VAM_TRY(auto rows, Kind::table().list_enabled(c));
                return TickRead<Row>{stamp, std::move(rows)};
            }());
        });
        if (!rows.ok()) co_return err(rows.take_error());
        read = std::move(rows).value();
    }
    std::vector<DueRun> due;
    {
        auto rows = Kind::tick_rows(*state).lock();
        if (!rows.ok()) co_return err("Lock error: " + rows.error());
        due = due_runs(**rows, std::move(read), zone, now);
    }
    for (const DueRun& run : due) {
        auto queue = Kind::queue(*state).lock();
        if (!queue.ok()) co_return err("Queue lock error: " + queue.error());
        bool queued = false;
        for (const auto& e : **queue) queued = queued || (e.profile_uuid == run.profile_uuid && !e.is_manual);
        if (queued) continue;
        {
            auto runs = Kind::runs_queued(*state).lock();
            if (!runs.ok()) co_return err("Lock error: " + runs.error());
            auto [it, added] = (*runs)->try_emplace(run.profile_uuid, run.next);
            if (!added) {
                // A grid run that is due at two ticks (queued at the first, taken and started since).
                if (it->second == run.next) continue;
                it->second = run.next;
            }
        }
        (*queue)->push_back({run.profile_uuid, now, false});
        VAM_LOG_INFO(Kind::kModule, "{} {} time reached! Added profile {} to queue at {}", Kind::kTag,
                     Kind::kNounTitle, run.profile_uuid, local_time_with_offset(now));
    }
    co_return Status{};
}

template <class Kind>
Status process_queue(const ipc::AppHandle& app) {
    auto state = scheduler_state_handle(app);
    std::vector<typename Kind::Entry> taken;
    {
        auto queue = Kind::queue(*state).lock();
        if (!queue.ok()) return err("Queue lock error: " + queue.error());
        std::set<std::string> busy;
        {
            auto own = Kind::own_in_progress(*state).lock();
            if (!own.ok()) return err("Lock error: " + own.error());
            busy = **own;
        }
        std::deque<typename Kind::Entry> staying;
        for (auto& e : **queue) {
            if (busy.count(e.profile_uuid)) {
                VAM_LOG_DEBUG(Kind::kModule, "{} Profile {} already has {} in progress, skipping", Kind::kTag,
                              e.profile_uuid, Kind::kNoun);
                staying.push_back(std::move(e));
                continue;
            }
            bool other_busy = false;
            if (auto other = Kind::other_in_progress(*state).lock(); other.ok())
                other_busy = (*other)->count(e.profile_uuid) > 0;
            if (other_busy) {
                VAM_LOG_WARN(Kind::kModule,
                             "{} Profile {} has a {} in progress, deferring {} to avoid conflict", Kind::kTag,
                             e.profile_uuid, Kind::kOtherNoun, Kind::kNoun);
                staying.push_back(std::move(e));
                continue;
            }
            busy.insert(e.profile_uuid);
            taken.push_back(std::move(e));
        }
        **queue = std::move(staying);
    }
    for (auto& e : taken) {
        {
            auto own = Kind::own_in_progress(*state).lock();
            if (!own.ok()) return err("Lock error: " + own.error());
            (*own)->insert(e.profile_uuid);
        }
        VAM_LOG_INFO(Kind::kModule, "{} Starting {} {} for profile: {}{}", Kind::kTag,
                     e.is_manual ? "Manual" : "Scheduled", Kind::kNoun, e.profile_uuid, Kind::kStartSuffix);
        Kind::start_run(app, e.profile_uuid, e.is_manual);
    }
    return {};
}

// The loop of one launch; ends with nothing once its flag is cleared or a newer launch replaced it.
template <class Kind>
[[nodiscard]] awaitable<Status> scheduler_loop(ipc::AppHandle app,
                                               std::shared_ptr<database::DatabaseManager> db_manager,
                                               LoopGeneration::Ticket ticket) {
    VAM_LOG_INFO(Kind::kModule, "{} Starting automated {} scheduler (just-in-time queue system)", Kind::kTag,
                 Kind::kNoun);
    auto state = scheduler_state_handle(app);
    const SchedulerTimings timings = scheduler_timings(app);
    std::optional<std::string> failure;
    auto running = [&]() -> bool {
        if (!ticket.current()) return false;
        auto flag = Kind::running(*state).lock();
        if (!flag.ok()) {
            failure = "Lock error: " + flag.error();
            return false;
        }
        return **flag;
    };
    auto tick = [&]() -> awaitable<void> {
        if (auto due = co_await check_due<Kind>(app, db_manager, timings.now()); !due.ok())
            VAM_LOG_ERROR(Kind::kModule, "{} Error checking for due {}s: {}", Kind::kTag, Kind::kNoun,
                          due.error());
        if (auto processed = process_queue<Kind>(app); !processed.ok())
            VAM_LOG_ERROR(Kind::kModule, "{} Error processing {} queue: {}", Kind::kTag, Kind::kNoun,
                          processed.error());
    };
    co_await run_periodically(PeriodicSchedule(timings.tick, MissedTicks::DelayOne), running, tick);
    if (failure) co_return err(*failure);
    if (ticket.current())
        VAM_LOG_INFO(Kind::kModule, "{} {} scheduler stopped", Kind::kTag, Kind::kNounTitle);
    else
        VAM_LOG_INFO(Kind::kModule, "{} {} scheduler loop replaced by a newer start, ending", Kind::kTag,
                     Kind::kNounTitle);
    co_return Status{};
}

template <class Kind>
[[nodiscard]] awaitable<void> scheduler_task(ipc::AppHandle app,
                                             std::shared_ptr<database::DatabaseManager> db_manager,
                                             LoopGeneration::Ticket ticket) {
    Status ended;
    try {
        ended = co_await scheduler_loop<Kind>(app, std::move(db_manager), ticket);
    } catch (const std::exception& e) {
        ended = err(e.what());
    }
    if (!ended.ok())
        VAM_LOG_ERROR(Kind::kModule, "{} {} scheduler error: {}", Kind::kTag, Kind::kNounTitle,
                      ended.error());
    auto state = scheduler_state_handle(app);
    // A newer launch owns the flag now; leave it to that loop.
    if (auto flag = Kind::running(*state).lock(); flag.ok() && ticket.current()) {
        **flag = false;
        Kind::generation(*state).stop();
    }
}

template <class Kind>
Status launch(const ipc::AppHandle& app) {
    VAM_LOG_INFO(Kind::kModule, "{} Starting automated {} scheduler", Kind::kTag, Kind::kNoun);
    auto state = scheduler_state_handle(app);
    auto db_manager = app.state ? app.state->try_get<database::DatabaseManager>() : nullptr;
    LoopGeneration::Ticket ticket;
    {
        auto flag = Kind::running(*state).lock();
        if (!flag.ok()) return err("Lock error: " + flag.error());
        if (**flag) {
            VAM_LOG_WARN(Kind::kModule, "{} {} scheduler is already running", Kind::kTag, Kind::kNounTitle);
            return {};
        }
        if (!db_manager) return err("Database manager not available");
        **flag = true;
        // Under the flag's lock, so that a loop ending now sees that it was replaced.
        ticket = Kind::generation(*state).start();
    }
    spawn(scheduler_task<Kind>(app, std::move(db_manager), ticket), Kind::kTaskName);
    VAM_LOG_INFO(Kind::kModule, "{} {} scheduler started successfully", Kind::kTag, Kind::kNounTitle);
    return {};
}

template <class Kind>
Status stop(const ipc::AppHandle& app) {
    VAM_LOG_INFO(Kind::kModule, "{} Stopping {} scheduler", Kind::kTag, Kind::kNoun);
    auto state = scheduler_state_handle(app);
    {
        auto flag = Kind::running(*state).lock();
        if (!flag.ok()) return err("Lock error: " + flag.error());
        // The loop sees the flag at its next tick; its generation stays current so that it ends as
        // stopped, not as replaced.
        **flag = false;
    }
    VAM_LOG_INFO(Kind::kModule, "{} {} scheduler stopped", Kind::kTag, Kind::kNounTitle);
    return {};
}

// At launch: starts the scheduler when at least one schedule of its kind is enabled.
template <class Kind>
[[nodiscard]] awaitable<void> start_if_configured(SetupContext ctx) {
    auto db = ctx.app.state->try_get<DbConn>();
    if (!db) co_return;
    auto configs = co_await Kind::list_configs(db);
    if (!configs.ok()) {
        print_line_err(std::string("Failed to check ") + Kind::kNoun + " configurations: " + configs.error());
        co_return;
    }
    bool any_enabled = false;
    for (const auto& c : *configs) any_enabled = any_enabled || Kind::config_enabled(c);
    if (!any_enabled) co_return;
    if (auto launched = launch<Kind>(ctx.app); !launched.ok())
        print_line_err(std::string("Failed to start ") + Kind::kNoun + " scheduler: " + launched.error());
    else
        print_line_out(std::string(Kind::kNounTitle) + " scheduler started automatically");
}

}  // namespace vam::commands::automated_restarts_commands::detail
