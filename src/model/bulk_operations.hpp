#pragma once
// Starting and stopping several servers in one go: the progress pushed after each server, the
// summary a bulk command replies with (and pushes when it is done), and what the auto start did.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/record.hpp"

namespace vam {

// Payload of "bulk_start_progress" and "bulk_shutdown_progress".
struct BulkProgress {
    std::uint64_t total = 0;
    std::uint64_t completed = 0;
    std::optional<std::string> currentProfileUuid;
    std::optional<std::string> currentProfileName;
    std::string currentStatus;  // "starting", "skipped", "completed" or "failed"
    bool operator==(const BulkProgress&) const = default;
};

struct BulkStartResult {
    std::uint64_t started = 0;
    std::uint64_t skipped = 0;
    std::uint64_t failed = 0;
    std::vector<std::string> errors;
    bool operator==(const BulkStartResult&) const = default;
};

struct BulkShutdownResult {
    std::uint64_t stopped = 0;
    std::uint64_t skipped = 0;
    std::uint64_t failed = 0;
    std::vector<std::string> errors;
    bool operator==(const BulkShutdownResult&) const = default;
};

// The names of the profiles the auto start started, skipped and failed, in the order tried.
struct AutoStartResult {
    std::vector<std::string> started;
    std::vector<std::string> skipped;
    std::vector<std::string> failed;
    bool operator==(const AutoStartResult&) const = default;
};

}  // namespace vam

VAM_RECORD(vam::BulkProgress, "BulkProgress", VAM_FIELD(total), VAM_FIELD(completed),
           VAM_FIELD(currentProfileUuid), VAM_FIELD(currentProfileName), VAM_FIELD(currentStatus));
VAM_RECORD(vam::BulkStartResult, "BulkStartResult", VAM_FIELD(started), VAM_FIELD(skipped), VAM_FIELD(failed),
           VAM_FIELD(errors));
VAM_RECORD(vam::BulkShutdownResult, "BulkShutdownResult", VAM_FIELD(stopped), VAM_FIELD(skipped),
           VAM_FIELD(failed), VAM_FIELD(errors));
VAM_RECORD(vam::AutoStartResult, "AutoStartResult", VAM_FIELD(started), VAM_FIELD(skipped),
           VAM_FIELD(failed));

// The records of this file; their codecs are compiled once, in bulk_operations.cpp.
// clang-format off
#define VAM_BULK_OPERATION_RECORDS(X) \
    X(vam::BulkProgress) \
    X(vam::BulkStartResult) \
    X(vam::BulkShutdownResult) \
    X(vam::AutoStartResult)
// clang-format on
VAM_BULK_OPERATION_RECORDS(VAM_RECORD_EXTERN)
