// The loop that makes updates automatic: while the service runs it checks every Online server at
// the interval of the settings and hands those that need an update to an update session.
#include <algorithm>

#include "database/auto_update.hpp"
#include "database/profiles.hpp"
#include "ipc/event_list.hpp"
#include "ipc/events.hpp"
#include "logging/log.hpp"
#include "runtime/spawn_holding.hpp"
#include "services/auto_update_service.hpp"
#include "utils/console.hpp"

namespace vam {

namespace {

constexpr const char* kAutoUpdateServiceCheckLoopLog = "services::auto_update_service";
constexpr std::uint64_t kMinuteMs = 60000;

// A stored interval below one minute (written before such values were refused) counts as one, so the
// loop neither checks without pause nor waits a wrapped time.
std::int64_t bounded_minutes(std::int32_t minutes) {
    // Widened to 64 bits because callers multiply the result: 0 and -5 become 1, 30 stays 30.
    return std::max<std::int64_t>(minutes, 1);
}

}  // namespace

std::uint64_t AutoUpdateService::now_ms() const {
    return timings.clock.unix_millis();
}

// Everything that can refuse the start comes before the loop is spawned: already running,
// unreadable settings, auto-update disabled, marker not set. The whole sequence holds start_m_, as
// stop() and end_loop() do, so none of them sees a half-finished start.
awaitable<Status> AutoUpdateService::start() {
    auto self = shared_from_this();
    co_return co_await blocking([self]() -> Status {
        std::lock_guard l(self->start_m_);
        if (self->is_running()) {
            VAM_LOG_WARN(kAutoUpdateServiceCheckLoopLog,
                         "[AUTO-UPDATE] Cannot start service - already running");
            return err(std::string("Auto-update service is already running"));
        }
        auto settings = [&]() -> Result<AutoUpdateSettings> {
            // The database lock lives only inside this lambda and is gone before the marker and
            // the listener are touched.
            auto guard = self->db->lock_db();
            if (!guard.ok()) return err(guard.take_error());
            return database::load_auto_update_settings(**guard);
        }();
        if (!settings.ok()) {
            VAM_LOG_ERROR(kAutoUpdateServiceCheckLoopLog,
                          "[AUTO-UPDATE] Failed to get auto-update settings during service start: {}",
                          settings.error());
            return err(settings.take_error());
        }
        if (!settings->enabled) {
            VAM_LOG_WARN(kAutoUpdateServiceCheckLoopLog,
                         "[AUTO-UPDATE] Cannot start service - auto-update is disabled in settings");
            return err(std::string("Auto-update service is disabled"));
        }
        // The marker comes before the ticket: if it cannot be set, no loop generation begins and
        // no loop is spawned.
        VAM_TRY_VOID(self->marker_manager.set_auto_update_running(true));
        const auto ticket = self->loop_generation_.start();
        // Registers only when no listener id is stored. A loop that ended by itself leaves its
        // listener in place, so the next start reuses it instead of handling each status event
        // twice.
        if (auto g = self->status_listener_id.lock(); g.ok() && !**g && self->app_handle.events) {
            // The callback holds a weak pointer, so a registered listener does not keep the
            // service alive.
            std::weak_ptr<AutoUpdateService> weak = self;
            **g = self->app_handle.events->listen(std::string(ipc::event::server_status_changed),
                                                  [weak](const std::string& payload) {
                                                      if (auto s = weak.lock())
                                                          s->on_server_status_changed(payload);
                                                  });
        }
        spawn_holding(self, self->update_loop(ticket), "auto-update check loop");
        return {};
    });
}

Status AutoUpdateService::stop() {
    std::optional<std::uint64_t> listener;
    {
        std::lock_guard l(start_m_);
        // If the marker cannot be cleared, stop() returns here with the loop, its ticket and the
        // listener untouched.
        VAM_TRY_VOID(marker_manager.set_auto_update_running(false));
        loop_generation_.stop();
        // Inside the step, so a start right after it is not woken too.
        loop_wake_->wake();
        // The exchange empties the stored id, so a second stop() has nothing to unlisten and a
        // later start registers anew. The unlisten call itself waits until start_m_ is released.
        if (auto g = status_listener_id.lock(); g.ok()) listener = std::exchange(**g, std::nullopt);
    }
    if (listener && app_handle.events) app_handle.events->unlisten(*listener);
    if (auto g = next_check_at.lock(); g.ok()) **g = std::nullopt;
    return {};
}

void AutoUpdateService::reschedule_next_check(std::int32_t minutes) {
    const std::int64_t bounded = bounded_minutes(minutes);
    bool busy = false;
    // During a check the loop has emptied next_check_at and sets it again after the cycle, so a
    // time written now would be overwritten.
    if (auto g = check_in_progress.lock(); g.ok()) busy = **g;
    if (busy) {
        VAM_LOG_INFO(kAutoUpdateServiceCheckLoopLog,
                     "[AUTO-UPDATE] Check currently in progress, skipping reschedule. New interval of {} "
                     "minutes will be applied after current check completes.",
                     bounded);
        return;
    }
    // An interval of 90 gives now plus 5,400,000 ms; a stored 0 is bounded to 1 and gives now plus
    // 60,000 ms.
    const std::uint64_t at = now_ms() + static_cast<std::uint64_t>(bounded) * kMinuteMs;
    if (auto g = next_check_at.lock(); g.ok()) **g = at;
    VAM_LOG_INFO(kAutoUpdateServiceCheckLoopLog,
                 "[AUTO-UPDATE] Rescheduled next check to {} minutes from now (at {})", bounded, at);
}

bool AutoUpdateService::loop_current(const LoopGeneration::Ticket& ticket) {
    return ticket.current() && is_running();
}

void AutoUpdateService::end_loop(const LoopGeneration::Ticket& ticket) {
    // Holding start_m_ makes the ticket test and the clearing one step. Otherwise a start() in
    // between could have its fresh marker cleared by the loop it replaced.
    std::lock_guard l(start_m_);
    // A loop replaced by a later start leaves the state to its successor.
    if (!ticket.current()) return;
    loop_generation_.stop();
    if (auto g = next_check_at.lock(); g.ok()) **g = std::nullopt;
    (void)marker_manager.set_auto_update_running(false);
}

// Each pass either returns early because its wait has not passed, or reads the settings, runs one
// cycle and sets the next due time. The loop finishes when the settings turn auto-update off or
// when its ticket is no longer current, and then gives up the shared state through end_loop().
awaitable<void> AutoUpdateService::update_loop(LoopGeneration::Ticket ticket) {
    auto self = shared_from_this();
    ++loops_alive_;
    // The loop ticks every minute; a cycle runs at the first tick once its wait has passed, so the wait
    // (from the settings read before each cycle) can change while the tick stays fixed.
    struct LoopState {
        std::optional<std::chrono::steady_clock::time_point> due;  // none: at once
        bool ended = false;
    };
    // Shared by both lambdas below: the pass sets ended, and the condition reads it before another
    // pass.
    auto loop = std::make_shared<LoopState>();
    PeriodicSchedule schedule(timings.loop_minute, MissedTicks::AfterPass);
    // stop() wakes this same object, so the loop need not sit out the rest of its tick to notice
    // the stop.
    schedule.wake = loop_wake_;
    co_await run_periodically(
        std::move(schedule), [self, ticket, loop] { return !loop->ended && self->loop_current(ticket); },
        [self, ticket, loop]() -> awaitable<void> {
            // The wait is measured on the steady clock, so setting the system clock neither delays
            // nor hastens a cycle; next_check_at holds wall-clock time instead.
            if (loop->due && std::chrono::steady_clock::now() < *loop->due) co_return;
            auto settings = co_await with_db(
                self->db, [](database::Connection& c) { return database::load_auto_update_settings(c); });
            if (!settings.ok()) {
                VAM_LOG_ERROR(kAutoUpdateServiceCheckLoopLog,
                              "[AUTO-UPDATE] Failed to get auto-update settings in update loop: {}",
                              settings.error());
                // Unreadable settings do not end the loop. The retry happens at the first tick
                // after settings_retry, not exactly when it runs out.
                loop->due = std::chrono::steady_clock::now() + self->timings.settings_retry;
                co_return;
            }
            if (!settings->enabled) {
                loop->ended = true;
                co_return;
            }
            // While a cycle runs there is no next check time; the field is filled again only after
            // the cycle.
            if (auto g = self->next_check_at.lock(); g.ok()) **g = std::nullopt;
            if (auto cycle = co_await self->run_check_cycle(); cycle.ok())
                VAM_LOG_INFO(kAutoUpdateServiceCheckLoopLog,
                             "[AUTO-UPDATE] Update check cycle completed successfully");
            else
                VAM_LOG_ERROR(kAutoUpdateServiceCheckLoopLog, "[AUTO-UPDATE] Error checking for updates: {}",
                              cycle.error());
            // A stop during the cycle: the loop ends here, without a next time.
            if (!self->loop_current(ticket)) co_return;
            const std::int64_t minutes = bounded_minutes(settings->check_interval_minutes);
            // Counted from the end of the cycle, so a long cycle does not shorten the pause after
            // it. A failed cycle waits just as long: with an interval of 30, due lies 30 times
            // loop_minute ahead.
            loop->due = std::chrono::steady_clock::now() + minutes * self->timings.loop_minute;
            if (auto g = self->next_check_at.lock(); g.ok())
                **g = self->now_ms() + static_cast<std::uint64_t>(minutes) * kMinuteMs;
        });
    // The count drops after end_loop(), so a loop that no longer counts as alive has already
    // settled the marker and the next check time.
    end_loop(ticket);
    --loops_alive_;
}

// Works in two phases: first every eligible profile is checked and the needed updates are
// collected, then the collected updates are started one after another. Success means that the
// cycle ran; a failed check or start of a single profile is only logged.
awaitable<Status> AutoUpdateService::run_check_cycle() {
    {
        // Test and set happen under one lock, so of two overlapping callers one runs the cycle and
        // the other returns success without checking. The block ends the lock before the first
        // co_await.
        auto g = check_in_progress.lock();
        if (!g.ok()) co_return err("Failed to lock check_in_progress: " + g.error());
        if (**g) {
            print_line_out("Update check already in progress, skipping this cycle");
            co_return Status{};
        }
        **g = true;
    }
    print_line_out("Starting update check cycle...");
    // Each return below has to call this first. A flag left set would make the later cycles skip
    // themselves.
    auto done = [this] {
        if (auto g = check_in_progress.lock(); g.ok()) **g = false;
    };
    auto profiles =
        co_await with_db(db, [](database::Connection& c) { return database::get_all_profiles(c); });
    if (!profiles.ok()) {
        VAM_LOG_ERROR(kAutoUpdateServiceCheckLoopLog,
                      "[AUTO-UPDATE] Failed to list profiles for update check: {}", profiles.error());
        done();
        co_return err(profiles.take_error());
    }
    auto settings =
        co_await with_db(db, [](database::Connection& c) { return database::load_auto_update_settings(c); });
    if (!settings.ok()) {
        VAM_LOG_ERROR(kAutoUpdateServiceCheckLoopLog,
                      "[AUTO-UPDATE] Failed to get auto-update settings for exclusion check: {}",
                      settings.error());
        done();
        co_return err(settings.take_error());
    }
    const auto& excluded = settings->excluded_profile_uuids;
    struct Planned {
        // Copies the profile's key and label, so the second phase no longer needs the profile
        // rows.
        std::string uuid;
        std::string label;
        std::string type;
        UpdateCheckResult result;
    };
    std::vector<Planned> planned;
    // Every check of this cycle receives the same object, and the next cycle begins with a new
    // one.
    auto cycle = std::make_shared<CycleCacheRefresh>();
    // Labels from the rows already read: a cycle over many profiles reads the table once.
    for (const auto& p : *profiles) {
        if (std::find(excluded.begin(), excluded.end(), p.uuid) != excluded.end()) {
            VAM_LOG_DEBUG(kAutoUpdateServiceCheckLoopLog,
                          "[AUTO-UPDATE] {} Skipping - profile is excluded from auto-updates",
                          profile_label(p));
            continue;
        }
        // Status is looked up by tracking_id, while sessions, wipe markers and exclusions go by
        // uuid; the two keys are not interchangeable.
        if (status_service->get_status(p.tracking_id) != ServerStatus::Online) continue;
        if (has_active_session(p.uuid)) continue;
        if (MarkerManager::is_marked(marker_manager.wipe_active, p.uuid)) {
            VAM_LOG_INFO(kAutoUpdateServiceCheckLoopLog,
                         "[AUTO-UPDATE] {} Skipping - wipe in progress for this profile", profile_label(p));
            continue;
        }
        // A failed check skips this profile alone; the remaining ones are still checked.
        auto result = co_await check_for_updates(p.uuid, cycle);
        if (!result.ok()) {
            VAM_LOG_ERROR(kAutoUpdateServiceCheckLoopLog, "[AUTO-UPDATE] {} Failed to check updates: {}",
                          profile_label(p), result.error());
            continue;
        }
        if (!result->has_game_update && !result->has_mod_updates) continue;
        // Both flags give "combined", only the game flag "game", and only the mod flag "mods";
        // neither was skipped above.
        const char* type = result->has_game_update && result->has_mod_updates ? "combined"
                           : result->has_game_update                          ? "game"
                                                                              : "mods";
        if (result->has_mod_updates && !result->updated_mods.empty()) {
            // Assignment replaces an earlier list for the same profile, so entries do not pile up
            // over several cycles.
            if (auto g = pending_mod_updates.lock(); g.ok()) (**g)[p.uuid] = result->updated_mods;
            VAM_LOG_INFO(kAutoUpdateServiceCheckLoopLog,
                         "[AUTO-UPDATE] {} Marked with {} pending mod updates", profile_label(p),
                         result->updated_mods.size());
        }
        // The result is moved away here, so anything that reads it, such as the mod count logged
        // above, has to come before.
        planned.push_back({p.uuid, profile_label(p), type, std::move(result).value()});
    }
    // No update starts until all checks are over. One that fails to start does not hold back the
    // rest.
    for (auto& u : planned) {
        auto started = co_await start_update_process(u.uuid, u.type, u.result.updated_mods,
                                                     u.result.current_build_id, u.result.new_build_id);
        if (!started.ok())
            VAM_LOG_ERROR(kAutoUpdateServiceCheckLoopLog,
                          "[AUTO-UPDATE] {} Failed to start update process (type: {}): {}", u.label, u.type,
                          started.error());
    }
    done();
    co_return Status{};
}

[[nodiscard]] awaitable<void> start_auto_update_service_at_launch(SetupContext ctx) {
    // Launch continues without the service. Disabled auto-update also arrives as an error from
    // start() and is merely printed.
    auto service = ctx.app.state->try_get<AutoUpdateService>();
    if (!service) co_return;
    if (auto started = co_await service->start(); !started.ok())
        print_line_out("Auto-update service not started: " + started.error());
}

}  // namespace vam
