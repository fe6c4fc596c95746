#pragma once
// JSON values built from plain lists.
#include <string>
#include <vector>

#include "model/json.hpp"

namespace vam {

// A list of texts as a JSON array of strings, in the same order.
Json strings_to_json_values(const std::vector<std::string>& texts);

}  // namespace vam
