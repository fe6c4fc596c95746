/*
 * Wraps the C environment calls, turning a null or an errno into an empty optional or an error
 * text.
 */
#include <cerrno>
#include <cstdlib>

#include "platform/environment.hpp"
#include "platform/os_error.hpp"

namespace vam::platform {

std::optional<std::string> get_env(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    if (!v) return std::nullopt;
    // Copied, since a later setenv or unsetenv may invalidate the pointer.
    return std::string(v);
}

Status set_env(const std::string& name, const std::string& value) {
    if (::setenv(name.c_str(), value.c_str(), 1) != 0) return err(os_error_text(errno));
    return {};
}

Status unset_env(const std::string& name) {
    if (::unsetenv(name.c_str()) != 0) return err(os_error_text(errno));
    return {};
}

}  // namespace vam::platform
