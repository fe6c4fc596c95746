/*
 * Reads an installation's command-line configuration and turns its arguments, in their order and
 * with the disabled ones included, into the name, switch and value entries the mod check takes.
 */
#include "commands/auto_update_commands/launch_options.hpp"

#include "commands/cmdline_commands/support.hpp"

namespace vam::commands::auto_update_commands {

Result<std::vector<auto_update::ModListArgument>> read_launch_option_mod_lists(
    const std::string& install_path) {
    VAM_TRY(auto config, load_cmdline_config(install_path));
    std::vector<auto_update::ModListArgument> out;
    out.reserve(config.arguments.size());
    for (auto& a : config.arguments) out.push_back({std::move(a.name), a.enabled, std::move(a.value)});
    return out;
}

}  // namespace vam::commands::auto_update_commands
