#pragma once
// The arguments this process was started with, the program's own name first.
#include <string>
#include <vector>

#include "runtime/result.hpp"

namespace vam::platform {

Result<std::vector<std::string>> process_arguments();

}  // namespace vam::platform
