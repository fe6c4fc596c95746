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

VAM_RECORD(vam::ServerStatusEvent, "ServerStatusEvent", VAM_FIELD(tracking_id), VAM_FIELD(old_status),
           VAM_FIELD(new_status), VAM_FIELD(profile_name));
