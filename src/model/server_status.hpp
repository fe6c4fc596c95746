#pragma once
// The status of a managed server and the payload of the "server-status-changed" event.
#include <string>

#include "model/record.hpp"

namespace vam {

enum class ServerStatus { Offline, Starting, Online, Stopping, Updating, CheckingUpdates, Verifying };

struct ServerStatusEvent {
    std::string tracking_id;
    ServerStatus old_status = ServerStatus::Offline;
    ServerStatus new_status = ServerStatus::Offline;
    std::string profile_name;

    bool operator==(const ServerStatusEvent&) const = default;
};

}  // namespace vam

VAM_ENUM(vam::ServerStatus, "Offline", "Starting", "Online", "Stopping", "Updating", "CheckingUpdates",
         "Verifying");

VAM_RECORD(vam::ServerStatusEvent, "ServerStatusEvent",
           vam::field("tracking_id", &vam::ServerStatusEvent::tracking_id),
           vam::field("old_status", &vam::ServerStatusEvent::old_status),
           vam::field("new_status", &vam::ServerStatusEvent::new_status),
           vam::field("profile_name", &vam::ServerStatusEvent::profile_name));
