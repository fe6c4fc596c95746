#pragma once
// One managed server: the request record of profile creation and update, the row of the profiles
// table, and the object that the profile list returns. The optional fields are left out of the
// written object when they hold no value, so a stored profile comes back with at most six keys.
#include <optional>
#include <string>

#include "model/record.hpp"

namespace vam {

struct Profile {
    std::string uuid;
    std::string name;
    std::string install_path;
    std::string tracking_id;
    std::optional<std::string> cpu_affinity_cores;
    std::optional<std::string> process_priority;
    // Options of profile creation only; never stored.
    std::optional<bool> copy_from_existing;
    std::optional<std::string> source_profile_path;
    std::optional<std::string> source_profile_uuid;
    std::optional<bool> install_ark_api;
    std::optional<bool> copy_plugins;

    bool operator==(const Profile&) const = default;
};

}  // namespace vam

VAM_RECORD(vam::Profile, "Profile", VAM_FIELD(uuid), VAM_FIELD(name), VAM_FIELD(install_path),
           VAM_FIELD(tracking_id), VAM_FIELD(cpu_affinity_cores, vam::kSkipIfNone),
           VAM_FIELD(process_priority, vam::kSkipIfNone), VAM_FIELD(copy_from_existing, vam::kSkipIfNone),
           VAM_FIELD(source_profile_path, vam::kSkipIfNone), VAM_FIELD(source_profile_uuid, vam::kSkipIfNone),
           VAM_FIELD(install_ark_api, vam::kSkipIfNone), VAM_FIELD(copy_plugins, vam::kSkipIfNone));

// The records of this file; their codecs are compiled once, in profile.cpp.
#define VAM_PROFILE_RECORDS(X) X(vam::Profile)
VAM_PROFILE_RECORDS(VAM_RECORD_EXTERN)
