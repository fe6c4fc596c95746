#pragma once
// The per-server indicator of a running update check: the "auto_update_check_progress" event, sent at
// once or through a reporter that drops repeats, for runs that report on every output line.
#include <string>
#include <string_view>

#include "ipc/command.hpp"

namespace vam::auto_update {

inline constexpr const char* kCheckStage = "checking_updates";

// Clamps the percentage to 0..100 and emits at once; an emit that fails is only logged.
void send_update_check_progress(const ipc::AppHandle& app, const std::string& profile_uuid, bool is_active,
                                double percentage, std::string_view message);

// The state of one run's throttled reporting; it belongs to that run alone.
struct CheckProgressReporter {
    ipc::AppHandle app;
    std::string profile_uuid;
    double last_percentage = 0.0;
    std::string last_message;
};

// Sends (is_active true) unless the message is the last one and the clamped percentage moved by less
// than 0.5; what it sends becomes the last reported values.
void report_check_progress(CheckProgressReporter& reporter, double percentage, std::string_view message);

}  // namespace vam::auto_update
