#pragma once
// What the status service's files share for their diagnostic lines.
#include <string>

#include "services/server_status_service.hpp"

namespace vam::server_status_notes {

inline std::string name_of(ServerStatus s) {
    return std::string(enum_name(s));
}

inline std::string who(const ServerStatusInfo& e) {
    return e.profile_name + " (" + e.tracking_id + ")";
}

// States whose end another operation (update, update check, verification) reports.
inline bool is_transitional(ServerStatus s) {
    return s == ServerStatus::Updating || s == ServerStatus::CheckingUpdates || s == ServerStatus::Verifying;
}

}  // namespace vam::server_status_notes
