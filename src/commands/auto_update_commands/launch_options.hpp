#pragma once
// The launch options of an installation as the update service's mod check reads them.
#include <string>
#include <vector>

#include "runtime/result.hpp"
#include "services/auto_update_service/mod_check.hpp"

namespace vam::commands::auto_update_commands {

// Every argument of the installation's launch options with its switch and value (the file is
// created or repaired as every reader of it does).
Result<std::vector<auto_update::ModListArgument>> read_launch_option_mod_lists(
    const std::string& install_path);

}  // namespace vam::commands::auto_update_commands
