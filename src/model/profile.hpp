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

VAM_RECORD(vam::Profile, "Profile",                                  //
           vam::field("uuid", &vam::Profile::uuid),                  //
           vam::field("name", &vam::Profile::name),                  //
           vam::field("install_path", &vam::Profile::install_path),  //
           vam::field("tracking_id", &vam::Profile::tracking_id),    //
           vam::field("cpu_affinity_cores", &vam::Profile::cpu_affinity_cores, vam::kSkipIfNone),
           vam::field("process_priority", &vam::Profile::process_priority, vam::kSkipIfNone),
           vam::field("copy_from_existing", &vam::Profile::copy_from_existing, vam::kSkipIfNone),
           vam::field("source_profile_path", &vam::Profile::source_profile_path, vam::kSkipIfNone),
           vam::field("source_profile_uuid", &vam::Profile::source_profile_uuid, vam::kSkipIfNone),
           vam::field("install_ark_api", &vam::Profile::install_ark_api, vam::kSkipIfNone),
           vam::field("copy_plugins", &vam::Profile::copy_plugins, vam::kSkipIfNone));
