#pragma once
// A server process as the process table shows it, in the running servers' listing.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/record.hpp"

namespace vam {

struct ServerProcessInfo {
    std::uint32_t pid = 0;
    std::string name;
    std::optional<std::string> exe;
    std::vector<std::string> cmd;
    std::string status;  // "Run", "Sleep", ... "Unknown(<code>)"
    bool operator==(const ServerProcessInfo&) const = default;
};

}  // namespace vam

VAM_RECORD(vam::ServerProcessInfo, "ServerProcessInfo", VAM_FIELD(pid), VAM_FIELD(name), VAM_FIELD(exe),
           VAM_FIELD(cmd), VAM_FIELD(status));

// The records of this file; their codecs are compiled once, in server_processes.cpp.
// clang-format off
#define VAM_SERVER_PROCESS_RECORDS(X) \
    X(vam::ServerProcessInfo)
// clang-format on
VAM_SERVER_PROCESS_RECORDS(VAM_RECORD_EXTERN)
