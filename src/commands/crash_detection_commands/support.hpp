#pragma once
// The crash detection pages' commands: each server's watch settings, its recorded crashes, and the
// crash-stack files those records name (read, opened, or shown in the file manager). All of them
// run in place on the caller's thread. The stored webhook address is a secret: no log line or error
// text of this module carries it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/crash_detection.hpp"
#include "database/db_conn.hpp"
#include "ipc/command.hpp"
#include "model/schedule_requests.hpp"

namespace vam::commands::crash_detection_commands {

using Db = ipc::State<DbConn>;
using database::CrashDetectionSettings;
using database::CrashEvent;

// The text of a crash-stack file: UTF-16 after a little- or big-endian byte-order mark (the mark
// dropped, an odd last byte and unpaired surrogates dropped), else UTF-8 with each invalid sequence
// replaced by U+FFFD and a UTF-8 mark kept.
std::string decode_crashstack_bytes(std::string_view bytes);

}  // namespace vam::commands::crash_detection_commands
