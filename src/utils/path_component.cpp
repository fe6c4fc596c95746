#include "utils/path_component.hpp"

namespace vam::utils {

bool is_single_path_component(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

}  // namespace vam::utils
