// One scheduled wipe from start to end: the waits for an update and a stable status, the session,
// the shutdown phase, the deletion, the map change and restart, and the schedule's run times.
#include <random>

#include "database/profiles.hpp"
#include "database/server_wipe.hpp"
#include "ipc/event_list.hpp"
#include "logging/log.hpp"
#include "model/server_status.hpp"
#include "services/server_status_service.hpp"
#include "services/server_wipe_scheduler_service.hpp"
#include "services/server_wipe_scheduler_service/operations.hpp"
#include "services/server_wipe_scheduler_service/run.hpp"
#include "services/server_wipe_scheduler_service/run_times.hpp"

namespace vam {

namespace {

using wipe_run::kLogModule;
namespace stage = database::wipe_stage;

// All three are counted in units of service.timings.second, not read from a clock: a wait adds up
// its own steps, so time spent outside the sleeps does not count towards a limit.
constexpr int kUpdateWaitLimit = 900;
constexpr int kStableWaitLimit = 600;
constexpr int kWaitStep = 10;

// 8 lowercase hexadecimal characters.
std::string new_wipe_id() {
    static thread_local std::mt19937 rng{std::random_device{}()};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id(8, '0');
    for (auto& c : id) c = kHex[rng() % 16];
    return id;
}

[[nodiscard]] awaitable<void> sleep_wipe_seconds(const ServerWipeSchedulerService& service, int seconds) {
    co_await sleep_for(service.timings.second * seconds);
}

// Ends the same way on a timeout as on completion, so the caller goes on with the wipe either way.
[[nodiscard]] awaitable<void> wait_for_auto_update(const ServerWipeSchedulerService& service,
                                                   const Profile& profile) {
    const auto& active = service.markers().auto_update_active;
    if (!MarkerManager::is_marked(active, profile.uuid)) co_return;
    VAM_LOG_INFO(kLogModule, "[WIPE] Auto-update in progress for {}, waiting for it to complete...",
                 profile.name);
    int waited = 0;
    while (MarkerManager::is_marked(active, profile.uuid)) {
        // The marker is read before the limit on each turn, at 0, 10, 20 and so on up to 900
        // seconds, so an update that ends during the ninetieth sleep still counts as completed.
        if (waited >= kUpdateWaitLimit) {
            VAM_LOG_WARN(kLogModule,
                         "[WIPE] Auto-update still active after {} seconds, proceeding with wipe anyway",
                         kUpdateWaitLimit);
            co_return;
        }
        co_await sleep_wipe_seconds(service, kWaitStep);
        waited += kWaitStep;
    }
    if (waited > 0)
        VAM_LOG_INFO(kLogModule, "[WIPE] Auto-update completed after {}s, proceeding with wipe", waited);
}

// Empty in three cases that the caller does not tell apart: no application state, no status
// service, or no status held for this tracking id.
std::optional<ServerStatus> status_of(const ServerWipeSchedulerService& service,
                                      const std::string& tracking_id) {
    auto statuses = service.app().state ? service.app().state->try_get<ServerStatusService>() : nullptr;
    if (!statuses) return std::nullopt;
    auto all = statuses->get_all_statuses();
    auto it = all.find(tracking_id);
    if (it == all.end()) return std::nullopt;
    return it->second.status;
}

[[nodiscard]] awaitable<void> wait_for_stable_status(const ServerWipeSchedulerService& service,
                                                     const Profile& profile) {
    // The loop leaves through one of its two co_returns. The status is read before the limit, so a
    // server that turns stable in the sixtieth sleep is still reported as stable, and the line
    // about waiting is logged on the first turn only.
    for (int waited = 0;; waited += kWaitStep) {
        const auto status = status_of(service, profile.tracking_id);
        // A server with no known status passes as stable at once; otherwise one that the status
        // service does not hold would cost the full 600 seconds.
        if (!status || *status == ServerStatus::Offline || *status == ServerStatus::Online) {
            if (waited > 0)
                VAM_LOG_INFO(kLogModule, "[WIPE] Server reached stable state after {}s, proceeding with wipe",
                             waited);
            co_return;
        }
        if (waited == 0)
            VAM_LOG_INFO(kLogModule,
                         "[WIPE] Server is currently {} for {}, waiting for stable state (Online/Offline)...",
                         enum_name(*status), profile.name);
        if (waited >= kStableWaitLimit) {
            VAM_LOG_WARN(
                kLogModule,
                "[WIPE] Server still not in stable state after {} seconds, proceeding with wipe anyway",
                kStableWaitLimit);
            co_return;
        }
        co_await sleep_wipe_seconds(service, kWaitStep);
    }
}

// The session row of the run.
struct RunSession {
    std::int64_t id = 0;
    std::string wipe_id;
    ServerWipeSession row;
};

}  // namespace

// The schedule is taken by value, so the coroutine's copy stays valid over the long waits. An
// error before the session is inserted leaves no row behind; after that, a failed shutdown or
// deletion closes the row as failed, except for work that was cut.
awaitable<Status> ServerWipeSchedulerService::execute_scheduled_wipe(ServerWipeSchedule schedule) {
    auto opened = co_await blocking([path = db_path()] { return database::open_wipe_connection(path); });
    if (!opened.ok()) co_return err(opened.error());
    database::Connection& conn = *opened;
    auto profiles = co_await blocking([&] { return database::list_profiles_sorted(conn); });
    if (!profiles.ok()) co_return err("Failed to get profiles: " + profiles.error());
    const Profile* found = nullptr;
    for (const auto& p : *profiles)
        if (p.uuid == schedule.profile_uuid) found = &p;
    if (!found) co_return err("Profile not found: " + schedule.profile_uuid);
    const Profile profile = *found;
    VAM_LOG_INFO(kLogModule, "[WIPE] Starting wipe process for server: {} (Profile UUID: {})", profile.name,
                 profile.uuid);

    co_await wait_for_auto_update(*this, profile);
    co_await wait_for_stable_status(*this, profile);

    // Claimed after both waits, which can take 900 and 600 seconds, so the profile is not marked
    // as being wiped while nothing is done to it yet. The mark lives in this frame: each early
    // co_return below clears it through its destructor.
    auto mark = wipe_times::WipeMark::claim(markers_, profile.uuid);
    if (!mark.ok()) co_return err(mark.error());

    const std::string schedule_name = database::schedule_display_name(schedule.schedule_type);
    RunSession session{0, new_wipe_id(), {}};
    // Insert and read-back run as one job, so the row holds what the database stored. The captures
    // by reference hold because this coroutine is suspended until the job is done.
    auto created = co_await blocking([&]() -> Result<ServerWipeSession> {
        VAM_TRY(session.id, database::insert_wipe_session(
                                conn, schedule.profile_uuid, schedule.id, schedule_name, session.wipe_id,
                                schedule.wipe_options, schedule.auto_restart, now_seconds()));
        return database::find_wipe_session(conn, session.id);
    });
    if (!created.ok()) co_return err("Failed to create wipe session: " + created.error());
    // Stripped once here, since this copy goes out with wipe_started and is the fallback for
    // wipe_completed.
    session.row = database::without_passwords(std::move(created).value());
    VAM_LOG_INFO(kLogModule, "[WIPE] Created wipe session: {} (Session ID: {}, Wipe ID: {})", schedule_name,
                 session.id, session.wipe_id);
    auto prepared = co_await wipe_run::record_progress(*this, conn, session.id, stage::preparing_shutdown, 5,
                                                       "Preparing graceful server shutdown...", false);
    if (!prepared.ok()) co_return err("Failed to update session progress: " + prepared.error());
    (void)ipc::emit::wipe_started(app_, session.row);
    VAM_LOG_INFO(kLogModule, "[WIPE] Initiating graceful shutdown for server: {}", profile.name);

    auto down = co_await wipe_run::shutdown_server_for_wipe(*this, profile, schedule.shutdown_reason, conn,
                                                            session.id);
    if (!down.ok()) {
        VAM_LOG_ERROR(kLogModule, "[WIPE] Graceful shutdown failed: {}", down.error());
        const std::string text = "Shutdown failed: " + down.error();
        VAM_CO_TRY_VOID(co_await wipe_run::close_as_failed(*this, conn, session.id, text, text));
        // The bare text, without the "Shutdown failed: " prefix: run_due_schedule compares it with
        // kCancelledByUser to tell a cancelled countdown from a failure.
        co_return err(down.error());
    }
    VAM_LOG_INFO(kLogModule, "[WIPE] Graceful shutdown completed for server: {}", profile.name);

    // Declared only here, so the waits and the countdown are not tracked as wipe work. The
    // operations get its address, and it outlives them because the job is awaited.
    const auto work = track_profile_work(app_, long_work::kWipe, profile.uuid, "the wipe");
    auto wiped = co_await blocking([&] {
        return wipe_operations::execute_wipe_operations(
            {*this, app_, profile, schedule, conn, session.wipe_id, session.id, &work});
    });
    // Left under way, as a kill leaves it: the next launch closes it as interrupted.
    if (!wiped.ok() && work.cut()) co_return err(wiped.error());
    if (!wiped.ok()) {
        VAM_LOG_ERROR(kLogModule, "[WIPE] Failed to execute wipe operations: {}", wiped.error());
        VAM_CO_TRY_VOID(co_await wipe_run::close_as_failed(*this, conn, session.id, wiped.error(),
                                                           "Wipe failed: " + wiped.error()));
        co_return err(wiped.error());
    }

    // Needs the flag as well as a map, and comes before the restart so that the server does not
    // start with the old map's mods. Neither a failed map change nor a failed start ends the run:
    // both are only logged.
    if (schedule.change_map_after_wipe && schedule.map_after_wipe)
        co_await wipe_run::change_map_after_wipe(*this, profile, *schedule.map_after_wipe, conn);
    if (schedule.auto_restart)
        VAM_CO_TRY_VOID(co_await wipe_run::restart_after_wipe(*this, conn, session.id, profile, 95, true));

    const auto completed_at = now_seconds();
    auto completed = co_await blocking(
        [&] { return database::complete_wipe_session(conn, session.id, std::nullopt, completed_at); });
    if (!completed.ok()) co_return err("Failed to mark session as completed: " + completed.error());
    VAM_LOG_INFO(kLogModule, "[WIPE] Wipe completed successfully for server: {}", profile.name);
    // Read again for the final state; when that fails, the event carries the row from the start of
    // the run.
    auto final_row = co_await wipe_run::read_session(conn, session.id);
    (void)ipc::emit::wipe_completed(app_, final_row ? *final_row : session.row);
    // Released by hand before the run times are written, as the work on the server is over; the
    // destructor then finds nothing left to release.
    mark->release();

    const auto now = now_seconds();
    co_return co_await blocking(
        [&] { return wipe_times::store_run_times(conn, schedule, now, wipe_times::kRunTexts); });
}

}  // namespace vam
