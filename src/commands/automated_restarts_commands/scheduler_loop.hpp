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

template <class Kind>
[[nodiscard]] awaitable<Status> check_due(ipc::AppHandle app,
                                          std::shared_ptr<database::DatabaseManager> db_manager,
                                          std::int64_t now) {
    auto state = scheduler_state_handle(app);
    const std::string zone = platform::get_env("TZ").value_or("");
    const std::int64_t horizon = now + kDueWindowSeconds;
    auto listed = co_await db_manager->read(
        [now, horizon,
         zone](database::Connection& c) -> decltype(Kind::table().list_for_tick(c, now, horizon, zone)) {
            auto rows = Kind::table().list_for_tick(c, now, horizon, zone);
            if (!rows.ok()) return err(std::string("Failed to list ") + Kind::kNoun + "s: " + rows.error());
            return rows;
        });
    if (!listed.ok()) co_return err(listed.take_error());
    // The next runs, each computed again only once its run has come or its row or the zone changed;
    // the memos of rows no longer listed go. Each row's next run is stored beside it as the time
    // from which it can be due, so later ticks leave it in the database until then.
    using Row = std::decay_t<decltype(listed->front().row)>;
    struct Check {
        Row row;
        std::int64_t at;
    };
    std::vector<Check> checks;
    std::vector<std::optional<std::int64_t>> nexts(listed->size());
    {
        auto memos = Kind::next_runs(*state).lock();
        if (!memos.ok()) co_return err("Lock error: " + memos.error());
        std::unordered_map<std::int64_t, NextRunMemo> kept;
        kept.reserve(listed->size());
        for (std::size_t i = 0; i < listed->size(); ++i) {
            const auto& [row, stored] = (*listed)[i];
            auto& memo = kept[row.id];
            if (auto old = (*memos)->find(row.id); old != (*memos)->end()) memo = std::move(old->second);
            const ScheduleTiming timing = timing_of(row);
            nexts[i] = memoized_next_run(memo, timing, next_run_basis(timing, zone), now);
            const std::int64_t at = nexts[i] ? *nexts[i] : now + kNoRunRecheckSeconds;
            if (stored != at) checks.push_back({row, at});
        }
        **memos = std::move(kept);
    }
    if (!checks.empty()) {
        // On the read connection, whose ticks they serve; a transaction that writes only its
        // temporary table takes no lock of the database file.
        auto stored = co_await db_manager->read(
            [checks = std::move(checks), now, zone](database::Connection& c) -> Status {
                VAM_TRY_VOID(c.execute_batch("BEGIN"));
                Status all;
                for (const auto& check : checks)
                    if (all.ok()) all = Kind::table().store_next_check(c, check.row, {check.at, now, zone});
                if (auto ended = c.execute_batch(all.ok() ? "COMMIT" : "ROLLBACK"); all.ok()) all = ended;
                return all;
            });
        // Unstored, the rows are only read again at the next tick.
        if (!stored.ok())
            VAM_LOG_WARN(Kind::kModule, "{} Failed to store next {} checks: {}", Kind::kTag, Kind::kNoun,
                         stored.error());
    }
    const auto& rows = *listed;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i].row;
        const auto& next = nexts[i];
        if (!next || *next < now || *next > now + kDueWindowSeconds) continue;
        auto queue = Kind::queue(*state).lock();
        if (!queue.ok()) co_return err("Queue lock error: " + queue.error());
        bool queued = false;
        for (const auto& e : **queue) queued = queued || (e.profile_uuid == row.profile_uuid && !e.is_manual);
        if (queued) continue;
        {
            auto runs = Kind::runs_queued(*state).lock();
            if (!runs.ok()) co_return err("Lock error: " + runs.error());
            auto [it, added] = (*runs)->try_emplace(row.profile_uuid, *next);
            if (!added) {
                // A grid run that is due at two ticks (queued at the first, taken and started since).
                if (it->second == *next) continue;
                it->second = *next;
            }
        }
        (*queue)->push_back({row.profile_uuid, now, false});
        VAM_LOG_INFO(Kind::kModule, "{} {} time reached! Added profile {} to queue at {}", Kind::kTag,
                     Kind::kNounTitle, row.profile_uuid, local_time_with_offset(now));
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
