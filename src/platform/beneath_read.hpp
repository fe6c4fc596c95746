#pragma once
// Reads a file named relative to a folder without leaving that folder: a link on the way (the file
// itself or a folder above it) may point anywhere below the folder, never out of it. Servers that
// hand out files from folders others can write to use it, so that a link placed there cannot expose
// the rest of the disk.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vam::platform {

// One state of a file: which file it is, its size, and the times of its last write and of its last
// change of any kind (which no program can set back). Two equal versions a while apart mean nothing
// was written in between, as long as the first was taken after the file system's coarse clock had
// moved past the last change.
struct FileVersion {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;  // since 1970, as the file system's clock gave it
    std::int64_t changed_ns = 0;
    bool operator==(const FileVersion&) const = default;
};

struct BeneathRead {
    enum class Outcome {
        read,     // `bytes` (or only `size`) filled
        missing,  // the folder or the file does not exist
        outside,  // the name, or a link on its way, leads out of the folder
        failed,   // any other failure: `error` is the system's description and " (os error N)"
    };
    Outcome outcome = Outcome::failed;
    std::string bytes;
    std::uint64_t size = 0;
    FileVersion stamp;  // the version read (outcome read)
    std::string error;
};

// `relative` uses "/" between its components. With `size_only` the file is opened and measured but
// not read. The root itself may be a link: it is the folder the caller chose.
BeneathRead read_file_beneath(const std::filesystem::path& root, std::string_view relative, bool size_only);

// The version of the regular file at `path` (links followed: one look at the path, nothing opened),
// nullopt when there is none there or it is anything else.
std::optional<FileVersion> regular_file_version(const char* path);

}  // namespace vam::platform
