#pragma once
// Names from the pages or from archives that are joined into a path as one component.
#include <string_view>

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

}  // namespace vam::utils
