#pragma once
// Global groups: named sets of the three shareable list files (allowed cheaters, cosmetic
// whitelist, dynamic configuration), one folder per group under file_hosting_global. The file
// system is the whole state. Folders are found by utils::resolve_global_group_dir, which compares
// names without letter case.
#include <string>
#include <string_view>

#include "model/list_files.hpp"
#include "runtime/result.hpp"

namespace vam::commands::global_group_commands {

using vam::GlobalGroupInfo;

// The name rule of every command that takes a group name: 1 to 64 bytes of UTF-8; no "..", slash
// or backslash, and one plain path component; only Unicode letters and digits, "_" and "-".
Status validate_group_name(std::string_view name);

}  // namespace vam::commands::global_group_commands
