#pragma once
// Where the global groups' folders lie. Group names are compared without letter case, as the
// Windows file system compares them, on every platform: "PvE" finds the folder "pve".
#include <filesystem>
#include <string_view>

namespace vam::utils {

// The root of the groups, relative to the working directory.
inline constexpr std::string_view kGlobalGroupsRoot = "file_hosting_global";

// The group's folder: the entry directly under the root named exactly `name`, else the first one
// whose name equals it after full lower-casing, else the root joined with `name` as given. Only
// looks: nothing is created, and a root that cannot be listed gives the name as given. `name` must
// be a single path component.
std::filesystem::path resolve_global_group_dir(std::string_view name);

// A file of the group: its folder as resolved, joined with `file`.
std::filesystem::path resolve_global_group_file(std::string_view name, std::string_view file);

}  // namespace vam::utils
