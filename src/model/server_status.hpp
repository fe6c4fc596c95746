#pragma once
// The status of a managed server, the payload of the "server-status-changed" event, one server
// of a batch registration and what the status service holds of each registered server.
#include <cstdint>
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

struct ServerStatusInfo {
    std::string tracking_id;
    std::string profile_name;
    ServerStatus status = ServerStatus::Offline;
    std::uint64_t last_updated = 0;
    std::optional<std::string> install_path;
    std::optional<std::uint64_t> process_start_time;
    std::optional<std::uint32_t> pid;

    bool operator==(const ServerStatusInfo&) const = default;
};

}  // namespace vam

VAM_ENUM(vam::ServerStatus, "Offline", "Starting", "Online", "Stopping", "Updating", "CheckingUpdates",
         "Verifying");

VAM_RECORD(vam::ServerStatusEvent, "ServerStatusEvent", VAM_FIELD(tracking_id), VAM_FIELD(old_status),
           VAM_FIELD(new_status), VAM_FIELD(profile_name));
VAM_RECORD(vam::ServerStatusRegistration, "ServerStatusRegistration",
           vam::field("trackingId", &Self::tracking_id), vam::field("profileName", &Self::profile_name),
           vam::field("installPath", &Self::install_path, vam::kDefault));
VAM_RECORD(vam::ServerStatusInfo, "ServerStatusInfo", VAM_FIELD(tracking_id), VAM_FIELD(profile_name),
           VAM_FIELD(status), VAM_FIELD(last_updated), VAM_FIELD(install_path), VAM_FIELD(process_start_time),
           VAM_FIELD(pid));

// The records of this file; their codecs are compiled once, in server_status.cpp.
// clang-format off
#define VAM_SERVER_STATUS_RECORDS(X) \
    X(vam::ServerStatusEvent) \
    X(vam::ServerStatusRegistration) \
    X(vam::ServerStatusInfo)
// clang-format on
VAM_SERVER_STATUS_RECORDS(VAM_RECORD_EXTERN)
#define VAM_SERVER_STATUS_ENUMS(X) X(vam::ServerStatus)
VAM_SERVER_STATUS_ENUMS(VAM_ENUM_EXTERN)
