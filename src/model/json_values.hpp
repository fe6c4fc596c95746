#pragma once
// JSON values built from plain lists.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/json.hpp"

namespace vam {

// A list of texts as a JSON array of strings, in the same order.
Json strings_to_json_values(const std::vector<std::string>& texts);

// The value under a key of an object; nothing when the value is no object or lacks the key.
const Json* json_member(const Json& value, const char* key);

// A whole number that fits in 64 signed bits, or nothing (absent, not an integer, or too large).
std::optional<std::int64_t> json_int64(const Json* value);

}  // namespace vam
