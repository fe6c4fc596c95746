#pragma once
// Reads a file named relative to a folder without leaving that folder: a link on the way (the file
// itself or a folder above it) may point anywhere below the folder, never out of it. Servers that
// hand out files from folders others can write to use it, so that a link placed there cannot expose
// the rest of the disk.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vam::platform {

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
    std::string error;
};

// `relative` uses "/" between its components. With `size_only` the file is opened and measured but
// not read. The root itself may be a link: it is the folder the caller chose.
BeneathRead read_file_beneath(const std::filesystem::path& root, std::string_view relative, bool size_only);

}  // namespace vam::platform
