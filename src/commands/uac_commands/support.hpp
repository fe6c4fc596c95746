#pragma once
// Elevation: whether this instance runs with administrator rights or was started elevated.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ipc/command.hpp"
#include "model/elevation.hpp"
#include "runtime/result.hpp"

namespace vam::commands::uac_commands {

using vam::AdminPrivilegesInfo;
using vam::ElevationResult;

// The text of a failed elevated start, by the code it failed with (as the platform's elevation
// tool reports it, in the numbering of the Windows shell's start results).
std::string elevation_failure_text(int code);

// Whether this process runs elevated, and who runs it.
Result<AdminPrivilegesInfo> query_admin_privileges();

// The argument that marks an instance started elevated; matched as one whole argument, exactly.
inline constexpr const char* kElevatedArg = "--elevated";

bool has_elevated_arg(const std::vector<std::string>& args);

// Whether elevation is required: always true. The launch-time elevation check runs it too.
bool elevation_requirement();

// restart_application with the executable named (after an update the running one's own path
// names the replaced file). The new instance keeps this one's start options (kept_start_options),
// "--elevated" only when `keep_elevation`. `end_reason` is recorded with the long work the restart
// cuts short.
[[nodiscard]] awaitable<Status> restart_application_from(ipc::AppHandle app, std::filesystem::path exe_path,
                                                         bool keep_elevation, std::string end_reason);

// The options of this program's command line a restarted instance must keep: "--no-window",
// "--port N" (or "--port=N") and, when `keep_elevation`, "--elevated", in their order; `args[0]`
// is the program.
std::vector<std::string> kept_start_options(const std::vector<std::string>& args, bool keep_elevation = true);

}  // namespace vam::commands::uac_commands
