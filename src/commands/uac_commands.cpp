#include "commands/uac_commands.hpp"

#include <algorithm>

#include "ipc/command.hpp"
#include "logging/log.hpp"
#include "platform/command_line.hpp"

namespace vam::commands::uac_commands {

namespace {
constexpr const char* kModule = "commands::uac_commands";
}

bool has_elevated_arg(const std::vector<std::string>& args) {
    return std::find(args.begin(), args.end(), kElevatedArg) != args.end();
}

bool elevation_requirement() {
    VAM_LOG_DEBUG(kModule, "[UAC] Executing check_elevation_requirement command");
    VAM_LOG_DEBUG(kModule, "[UAC] Elevation requirement check result: true");
    return true;
}

Result<bool> is_elevated_instance() {
    VAM_LOG_DEBUG(kModule, "[UAC] Executing is_elevated_instance command");
    // Arguments that cannot be read cannot carry the flag.
    auto args = platform::process_arguments();
    bool elevated = args.ok() && has_elevated_arg(*args);
    VAM_LOG_DEBUG(kModule, "[UAC] Elevated instance check result: {}", elevated);
    return elevated;
}

Result<bool> check_elevation_requirement() {
    return elevation_requirement();
}

}  // namespace vam::commands::uac_commands

VAM_COMMAND("commands::uac_commands", "is_elevated_instance", vam::ipc::Kind::Async,
            vam::commands::uac_commands::is_elevated_instance);
VAM_COMMAND("commands::uac_commands", "check_elevation_requirement", vam::ipc::Kind::Async,
            vam::commands::uac_commands::check_elevation_requirement);
