#pragma once
// Names from the pages or from archives that are joined into a path as one component.
#include <filesystem>
#include <string_view>

namespace vam::utils {

// True for exactly one non-empty file or folder name: no slash or backslash, no drive or stream
// colon, no NUL, and neither "." nor "..". Judged by Windows rules too, whatever the platform, so a
// name that would leave its folder there is refused here as well.
bool is_single_path_component(std::string_view name);

// Whether some folder or file from below `root` down to `path` itself is a symbolic link, so
// that a delete, listing or write at `path` would act outside the folder it is meant for. `root`
// itself (a folder the operator chose) may be a link; a `path` not under `root` counts as linked.
// Missing components are not links.
bool link_below(const std::filesystem::path& root, const std::filesystem::path& path);

}  // namespace vam::utils
