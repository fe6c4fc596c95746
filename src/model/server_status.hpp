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

// The records of this file; their codecs are compiled once, in server_status.cpp.
#define VAM_SERVER_STATUS_RECORDS(X) X(vam::ServerStatusEvent)
VAM_SERVER_STATUS_RECORDS(VAM_RECORD_EXTERN)
#define VAM_SERVER_STATUS_ENUMS(X) X(vam::ServerStatus)
VAM_SERVER_STATUS_ENUMS(VAM_ENUM_EXTERN)
