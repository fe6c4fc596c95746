/*
 * Sends the progress of an update check to the user interface as an event, either directly or
 * through a reporter whose remembered last values filter out repeats before they reach the direct
 * path.
 */
#include "services/auto_update_service/check_progress.hpp"

#include <algorithm>
#include <cmath>

#include "ipc/event_list.hpp"
#include "ipc/events.hpp"
#include "logging/log.hpp"
#include "model/auto_update.hpp"

namespace vam::auto_update {

namespace {

constexpr const char* kAutoUpdateServiceCheckProgressLog = "services::auto_update_service";

double clamp_percentage(double p) {
    // NaN needs its own case: its comparisons are all false, so std::clamp would pass it through.
    if (std::isnan(p)) return 0.0;
    return std::clamp(p, 0.0, 100.0);
}

}  // namespace

void send_update_check_progress(const ipc::AppHandle& app, const std::string& profile_uuid, bool is_active,
                                double percentage, std::string_view message) {
    UpdateCheckProgress progress{profile_uuid, is_active, kCheckStage, clamp_percentage(percentage),
                                 std::string(message)};
    if (auto emitted = ipc::emit::auto_update_check_progress(app, std::move(progress)); !emitted.ok())
        VAM_LOG_DEBUG(kAutoUpdateServiceCheckProgressLog,
                      "[AUTO-UPDATE] Failed to emit check progress for {}: {}", profile_uuid,
                      emitted.error());
}

void report_check_progress(CheckProgressReporter& reporter, double percentage, std::string_view message) {
    const double p = clamp_percentage(percentage);
    // With 10.0 sent last and the same text, 10.4 is dropped without being remembered, so a
    // following 10.5 goes out. Slow progress therefore still adds up to a report.
    if (message == reporter.last_message && std::abs(p - reporter.last_percentage) < 0.5) return;
    send_update_check_progress(reporter.app, reporter.profile_uuid, true, p, message);
    reporter.last_percentage = p;
    reporter.last_message = std::string(message);
}

}  // namespace vam::auto_update
