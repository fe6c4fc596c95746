#pragma once
// Names from the pages or from archives that are joined into a path as one component.
#include <filesystem>
#include <string_view>

#include "model/json.hpp"

namespace vam::utils {

// True for exactly one non-empty file or folder name: no slash or backslash, no drive or stream
// colon, no NUL, and neither "." nor "..". Judged by Windows rules too, whatever the platform, so a
// name that would leave its folder there is refused here as well.
bool is_single_path_component(std::string_view name);

// A path holding NUL names a different file to every call that reads it as a C string (or none at
// all, and a walk of it never ends): refused before any use.
inline constexpr const char* kNulPathText = "Invalid path: contains a NUL character";
inline bool contains_nul(std::string_view path) {
    return path.find('\0') != std::string_view::npos;
}
// Whether the arguments of a call hold a path with NUL: a string under a key named like a path or
// a file name ("installPath", "cacheDirectory", "targetInstallPaths", "backup_filename"), at the
// top, inside a request record or in a list. Every call from the pages is judged by it before its
// arguments are read.
bool holds_nul_path(const Json& args);

// Whether some folder or file from below `root` down to `path` itself is a symbolic link, so
// that a delete, listing or write at `path` would act outside the folder it is meant for. `root`
// itself (a folder the operator chose) may be a link; a `path` not under `root` counts as linked.
// Missing components are not links.
bool link_below(const std::filesystem::path& root, const std::filesystem::path& path);

}  // namespace vam::utils
