#pragma once
// Pieces of request targets, as the loopback servers read them.
#include <string>
#include <string_view>

namespace vam::utils {

// %XX sequences become their byte; a malformed one stays as it is. "+" stays "+".
std::string percent_decode(std::string_view s);

}  // namespace vam::utils
