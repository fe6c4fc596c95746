#pragma once
// Elevation: whether this instance runs with administrator rights or was started elevated.
#include <string>
#include <vector>

#include "utils/result.hpp"

namespace vam::commands::uac_commands {

// The argument that marks an instance started elevated; matched as one whole argument, exactly.
inline constexpr const char* kElevatedArg = "--elevated";

bool has_elevated_arg(const std::vector<std::string>& args);

// Whether elevation is required: always true. The launch-time elevation check runs it too.
bool elevation_requirement();

Result<bool> is_elevated_instance();
Result<bool> check_elevation_requirement();

}  // namespace vam::commands::uac_commands
