/*
 * Guards a profile against two wipes at once and moves a schedule on after a run. A claim enters
 * the profile in the shared wipe-active set, and releasing the mark, by hand or at destruction,
 * takes it out again. The run times are separate database writes, made after a finished wipe and
 * also for one that was cancelled or interrupted.
 */
#include "services/server_wipe_scheduler_service/run_times.hpp"

#include "database/server_wipe.hpp"
#include "logging/log.hpp"
#include "services/server_wipe_scheduler_service/run.hpp"
#include "services/server_wipe_scheduler_service/timing.hpp"

namespace vam::wipe_times {

Result<WipeMark> WipeMark::claim(const MarkerManager& markers, std::string profile_uuid) {
    auto set = markers.wipe_active->lock();
    if (!set.ok()) return err("Failed to mark wipe active: " + set.error());
    // Test and entry are one insert under the lock, so two claims at the same time cannot both
    // succeed.
    if (!(*set)->insert(profile_uuid).second) return err("A wipe is already running for this server");
    return WipeMark(markers, std::move(profile_uuid));
}

WipeMark::WipeMark(WipeMark&& other) noexcept
    : markers_(other.markers_), uuid_(std::move(other.uuid_)), held_(other.held_) {
    // Without this the moved-from mark, destroyed on the way out of claim, would clear the profile
    // while its wipe still runs.
    other.held_ = false;
}

void WipeMark::release() {
    if (!held_) return;
    held_ = false;
    (void)markers_.mark_wipe_inactive(uuid_);
}

Status store_run_times(database::Connection& conn, const ServerWipeSchedule& schedule, std::int64_t now,
                       const RunTimeTexts& texts) {
    using wipe_run::kLogModule;
    if (auto s = database::update_wipe_last_run_at(conn, schedule.id, now, now); !s.ok())
        return err(texts.last_run + s.error());
    const auto& type = schedule.schedule_type;
    const auto name = database::schedule_display_name(type);
    if (type == "cron" || type == "daily" || type == "interval") {
        auto next = wipe_timing::calculate_next_wipe_run(type, schedule.schedule_value, now);
        if (!next.ok()) {
            if (texts.log)
                VAM_LOG_ERROR(kLogModule, "[WIPE] Failed to calculate next run time for schedule {}: {}",
                              schedule.id, next.error());
            // Counts as success for the caller, since last_run_at is already stored by now.
            return {};
        }
        if (auto s = database::update_wipe_next_run_at(conn, schedule.id, *next, now); !s.ok())
            return err(texts.next_run + s.error());
        if (texts.log) VAM_LOG_INFO(kLogModule, "[WIPE] Updated next_run_at for schedule {}", name);
    } else if (type == "one_time") {
        if (auto s = database::set_wipe_schedule_enabled(conn, schedule.id, false, now); !s.ok())
            return err(texts.disable + s.error());
        if (texts.log)
            VAM_LOG_INFO(kLogModule, "[WIPE] Deactivated completed one-time wipe schedule: {}", name);
    }
    return {};
}

}  // namespace vam::wipe_times
