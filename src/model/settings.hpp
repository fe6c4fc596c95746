#pragma once
// The application's key/value settings: a stored row, and the server shutdown countdown's settings
// kept under the "shutdown_" keys.
#include <cstdint>
#include <string>
#include <vector>

#include "model/record.hpp"

namespace vam {

// One row of `settings`.
struct Setting {
    std::int32_t id = 0;
    std::string key;
    std::string value;

    bool operator==(const Setting&) const = default;
};

struct ServerShutdownSettings {
    bool check_players_online = true;
    std::int32_t timer_minutes = 10;
    std::string warning_message;
    std::string final_minute_message;
    std::string shutdown_now_message;
    std::string world_save_message;
    std::string cancel_message;
    std::vector<std::int32_t> warning_percentages;
    std::string time_label_minute;
    std::string time_label_minutes;
    std::string time_label_second;
    std::string time_label_seconds;
    std::string reason_label;

    bool operator==(const ServerShutdownSettings&) const = default;
};

}  // namespace vam

VAM_RECORD(vam::Setting, "Setting", VAM_FIELD(id), VAM_FIELD(key), VAM_FIELD(value));
VAM_RECORD(vam::ServerShutdownSettings, "ServerShutdownSettings", VAM_FIELD(check_players_online),
           VAM_FIELD(timer_minutes), VAM_FIELD(warning_message), VAM_FIELD(final_minute_message),
           VAM_FIELD(shutdown_now_message), VAM_FIELD(world_save_message), VAM_FIELD(cancel_message),
           VAM_FIELD(warning_percentages), VAM_FIELD(time_label_minute), VAM_FIELD(time_label_minutes),
           VAM_FIELD(time_label_second), VAM_FIELD(time_label_seconds), VAM_FIELD(reason_label));

// The records of this file; their codecs are compiled once, in settings.cpp.
#define VAM_SETTING_RECORDS(X) X(vam::Setting) X(vam::ServerShutdownSettings)
VAM_SETTING_RECORDS(VAM_RECORD_EXTERN)
