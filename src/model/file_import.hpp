#pragma once
// Replacing servers' staged INI files from a picked file or another server, and reading a JSON
// file for a page: the commands' replies.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/json.hpp"
#include "model/record.hpp"

namespace vam {

// One target server of an INI replacement.
struct IniSyncTargetResult {
    std::string install_path;
    bool success = false;
    std::optional<std::string> error;
    std::optional<std::string> backup_created;
    bool operator==(const IniSyncTargetResult&) const = default;
};

struct IniSyncResult {
    std::uint64_t success_count = 0;
    std::uint64_t failure_count = 0;
    std::vector<IniSyncTargetResult> results;
    bool operator==(const IniSyncResult&) const = default;
};

struct JsonFileReadResult {
    bool success = false;
    Json content;  // null on failure
    std::optional<std::string> error;
    bool operator==(const JsonFileReadResult&) const = default;
};

}  // namespace vam

VAM_RECORD(vam::IniSyncTargetResult, "IniSyncTargetResult", VAM_FIELD(install_path), VAM_FIELD(success),
           VAM_FIELD(error), VAM_FIELD(backup_created));
VAM_RECORD(vam::IniSyncResult, "IniSyncResult", VAM_FIELD(success_count), VAM_FIELD(failure_count),
           VAM_FIELD(results));
VAM_RECORD(vam::JsonFileReadResult, "JsonFileReadResult", VAM_FIELD(success), VAM_FIELD(content),
           VAM_FIELD(error));

// The records of this file; their codecs are compiled once, in file_import.cpp.
// clang-format off
#define VAM_FILE_IMPORT_RECORDS(X) \
    X(vam::IniSyncTargetResult) \
    X(vam::IniSyncResult) \
    X(vam::JsonFileReadResult)
// clang-format on
VAM_FILE_IMPORT_RECORDS(VAM_RECORD_EXTERN)
