#pragma once
// The pages' commands on the global groups and their files; the name rule and the group record are
// in commands/global_group_commands/support.hpp.
#include <string>
#include <vector>

#include "commands/global_group_commands/support.hpp"
#include "ipc/command.hpp"
#include "model/result_bodies.hpp"

namespace vam::commands::global_group_commands {

// A folder with three empty files; a name taken by anything, in any letter case, is refused.
Result<GlobalGroupInfo> create_global_group(std::string name);
Status rename_global_group(std::string old_name, std::string new_name);
// Removes the group's folder with everything in it, links inside removed as links; a group that is
// itself a link loses only the link.
Status delete_global_group(std::string name);
// Every folder under the root, sorted by lower-cased name.
Result<std::vector<GlobalGroupInfo>> list_global_groups();
Result<std::vector<std::string>> read_global_whitelist_data(std::string group_name);
Status save_global_whitelist_data(std::string group_name, std::vector<std::string> ids);
Result<ipc::FileContentResult> read_global_cosmetic_whitelist(std::string group_name);
Status save_global_cosmetic_whitelist(std::string group_name, std::string content);
Result<ipc::FileContentResult> read_global_dynamic_config(std::string group_name);
Status save_global_dynamic_config(std::string group_name, std::string content);

}  // namespace vam::commands::global_group_commands
