#pragma once
// A profile's start-up options, one `startup_settings` row.
#include <string>

#include "model/record.hpp"

namespace vam {

struct StartupSettings {
    std::string profile_uuid;
    bool enabled = false;
    bool delete_mods_before_start = false;
    bool update_before_start = false;
    std::string created_at;
    std::string updated_at;

    bool operator==(const StartupSettings&) const = default;
};

}  // namespace vam

VAM_RECORD(vam::StartupSettings, "StartupSettings", VAM_FIELD(profile_uuid), VAM_FIELD(enabled),
           VAM_FIELD(delete_mods_before_start), VAM_FIELD(update_before_start), VAM_FIELD(created_at),
           VAM_FIELD(updated_at));

// The records of this file; their codecs are compiled once, in startup_settings.cpp.
#define VAM_STARTUP_SETTING_RECORDS(X) X(vam::StartupSettings)
VAM_STARTUP_SETTING_RECORDS(VAM_RECORD_EXTERN)
