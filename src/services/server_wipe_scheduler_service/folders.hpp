#pragma once
// The folder routines of a wipe. None of them follows a link inside the folder it is given: a link
// is counted, copied and removed as the link itself, so a link to another tree (or to a folder
// above) never takes that tree along and never loops.
#include <cstdint>
#include <filesystem>
#include <string>

#include "runtime/result.hpp"

namespace vam::wipe_operations {

struct FileTally {
    std::uint64_t bytes = 0;
    std::uint64_t files = 0;
};

struct DirectoryStats {
    FileTally player_profiles;  // .arkprofile
    FileTally profile_backups;  // .profilebak
    FileTally world_saves;      // .ark
    FileTally tribe_files;      // .arktribe
    FileTally tribe_backups;    // .tribebak
    FileTally other_files;
    std::uint64_t total_bytes = 0;
    std::uint64_t file_count() const;
};

// Unreadable folders and entries count nothing.
FileTally count_files_recursive(const std::filesystem::path& folder);
DirectoryStats directory_stats(const std::filesystem::path& folder);

// Copies the tree into `destination` (made when missing), replacing files there; folders made
// 0700 and files 0600, each file checked for its source's size. The first failure ends the copy;
// what was copied stays.
Status copy_directory_recursive(const std::filesystem::path& source,
                                const std::filesystem::path& destination);
// Empties the folder and keeps it; nothing at the path is no error. The first failure ends it.
Status delete_directory_contents(const std::filesystem::path& folder);

}  // namespace vam::wipe_operations
