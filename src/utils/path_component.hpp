#pragma once
// Names from the pages or from archives that are joined into a path as one component.
#include <string_view>

namespace vam::utils {

// True for exactly one non-empty file or folder name: no slash or backslash, no drive or stream
// colon, no NUL, and neither "." nor "..". Judged by Windows rules too, whatever the platform, so a
// name that would leave its folder there is refused here as well.
bool is_single_path_component(std::string_view name);

}  // namespace vam::utils
