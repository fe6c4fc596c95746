#pragma once
// The status of a managed server, the payload of the "server-status-changed" event and one server
// of a batch registration.
#include <optional>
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

// One element of the `servers` argument of the batch registration: the fields of a single one.
struct ServerStatusRegistration {
    std::string tracking_id;
    std::string profile_name;
    std::optional<std::string> install_path;

    bool operator==(const ServerStatusRegistration&) const = default;
};

}  // namespace vam

VAM_ENUM(vam::ServerStatus, "Offline", "Starting", "Online", "Stopping", "Updating", "CheckingUpdates",
         "Verifying");

VAM_RECORD(vam::ServerStatusEvent, "ServerStatusEvent", VAM_FIELD(tracking_id), VAM_FIELD(old_status),
           VAM_FIELD(new_status), VAM_FIELD(profile_name));
VAM_RECORD(vam::ServerStatusRegistration, "ServerStatusRegistration",
           vam::field("trackingId", &Self::tracking_id), vam::field("profileName", &Self::profile_name),
           vam::field("installPath", &Self::install_path, vam::kDefault));

// The records of this file; their codecs are compiled once, in server_status.cpp.
#define VAM_SERVER_STATUS_RECORDS(X) X(vam::ServerStatusEvent) X(vam::ServerStatusRegistration)
VAM_SERVER_STATUS_RECORDS(VAM_RECORD_EXTERN)
#define VAM_SERVER_STATUS_ENUMS(X) X(vam::ServerStatus)
VAM_SERVER_STATUS_ENUMS(VAM_ENUM_EXTERN)
