#pragma once
// Deleting SteamCMD's state files without ever leaving the folder they belong to: no link on the way
// from that folder is followed, a link found in an item's place is removed as a link, and a folder
// is removed with its content without following the links inside it.
#include <filesystem>
#include <system_error>

namespace vam::commands::steamcmd_commands {

// The entry itself, not what a link points at.
bool entry_exists(const std::filesystem::path& p);

// A link between `root` and `item` (neither included) would lead a deletion out of `root`; an item
// that is not below `root` is refused the same way.
bool leaves_root(const std::filesystem::path& root, const std::filesystem::path& item);

// Removes one file (or a link in its place); a folder there is refused.
std::error_code remove_file_entry(const std::filesystem::path& p);
// Removes a folder and everything in it; a link or a file in the folder's place is refused.
std::error_code remove_tree(const std::filesystem::path& folder);

inline constexpr const char* kLeavesRootText = "the path leads through a link out of its folder";

}  // namespace vam::commands::steamcmd_commands
