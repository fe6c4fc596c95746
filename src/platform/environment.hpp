#pragma once
// The process environment. Changing it is not thread-safe: do it before other threads read it.
#include <optional>
#include <string>

#include "runtime/result.hpp"

namespace vam::platform {

std::optional<std::string> get_env(const std::string& name);
Status set_env(const std::string& name, const std::string& value);
Status unset_env(const std::string& name);

}  // namespace vam::platform
