#pragma once
// The plugin framework as the pages see it: a server's framework state, the framework's latest
// release, and a profile's choice between the broadcast and the server-chat command.
#include <cstdint>
#include <optional>
#include <string>

#include "model/record.hpp"

namespace vam {

struct ArkApiStatus {
    bool is_installed = false;
    std::optional<std::string> version;       // from the newest framework log; may be empty
    std::optional<std::string> install_path;  // the Win64 folder, when installed
    bool operator==(const ArkApiStatus&) const = default;
};

struct ArkApiRelease {
    std::string tag_name;  // as published, a leading "v" included
    std::string name;      // the tag when the release has no title
    std::string download_url;
    bool operator==(const ArkApiRelease&) const = default;
};

// One `arkapi_settings` row.
struct ArkApiSettings {
    std::int32_t id = 0;
    std::string profile_uuid;
    bool use_broadcast_command = false;
    std::string created_at;
    std::string updated_at;
    bool operator==(const ArkApiSettings&) const = default;
};

}  // namespace vam

VAM_RECORD(vam::ArkApiStatus, "ArkApiStatus", VAM_FIELD(is_installed), VAM_FIELD(version),
           VAM_FIELD(install_path));
VAM_RECORD(vam::ArkApiRelease, "ArkApiRelease", VAM_FIELD(tag_name), VAM_FIELD(name),
           VAM_FIELD(download_url));
VAM_RECORD(vam::ArkApiSettings, "ArkApiSettings", VAM_FIELD(id), VAM_FIELD(profile_uuid),
           VAM_FIELD(use_broadcast_command), VAM_FIELD(created_at), VAM_FIELD(updated_at));

// The records of this file; their codecs are compiled once, in arkapi.cpp.
#define VAM_ARKAPI_RECORDS(X) X(vam::ArkApiStatus) X(vam::ArkApiRelease) X(vam::ArkApiSettings)
VAM_ARKAPI_RECORDS(VAM_RECORD_EXTERN)
