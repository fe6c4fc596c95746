#pragma once
// The secret of one launch: every IPC and event request must carry it.
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/result.hpp"

namespace vam::shell {

// 32 random bytes from the system's cryptographic generator, in URL-safe Base64 without padding.
Result<std::string> make_session_token();

std::string base64url_encode(std::string_view bytes);

// Compares in time independent of where the texts differ.
bool token_equals(std::string_view given, std::string_view expected);

}  // namespace vam::shell
