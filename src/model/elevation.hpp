#pragma once
// Whether this instance runs with administrator rights, and the outcome of asking for them.
#include <optional>
#include <string>

#include "model/record.hpp"

namespace vam {

struct AdminPrivilegesInfo {
    bool is_elevated = false;
    bool can_request_elevation = true;
    std::string current_user;
    bool operator==(const AdminPrivilegesInfo&) const = default;
};

struct ElevationResult {
    bool success = false;
    std::optional<std::string> error_message;
    bool operator==(const ElevationResult&) const = default;
};

}  // namespace vam

VAM_RECORD(vam::AdminPrivilegesInfo, "AdminPrivilegesInfo", VAM_FIELD(is_elevated),
           VAM_FIELD(can_request_elevation), VAM_FIELD(current_user));
VAM_RECORD(vam::ElevationResult, "ElevationResult", VAM_FIELD(success), VAM_FIELD(error_message));

// The records of this file; their codecs are compiled once, in elevation.cpp.
// clang-format off
#define VAM_ELEVATION_RECORDS(X) \
    X(vam::AdminPrivilegesInfo) \
    X(vam::ElevationResult)
// clang-format on
VAM_ELEVATION_RECORDS(VAM_RECORD_EXTERN)
