#pragma once
// Operating-system errors are told the same way everywhere: the system's description of the error,
// then " (os error N)".
#include <string>
#include <system_error>

namespace vam::platform {

inline std::string os_error_text(int code) {
    return std::system_category().message(code) + " (os error " + std::to_string(code) + ")";
}

inline std::string os_error_text(const std::error_code& ec) {
    if (ec.category() == std::system_category() || ec.category() == std::generic_category())
        return os_error_text(ec.value());
    return ec.message();
}

}  // namespace vam::platform
