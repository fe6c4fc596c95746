#pragma once
// A list of texts (mod ids, profile uuids) as log lines show it: ["a", "b"], each a quoted JSON
// string, ", " between them.
#include <string>
#include <vector>

#include "model/json.hpp"

namespace vam {

inline std::string log_quoted_list(const std::vector<std::string>& texts) {
    std::string out = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i) out += ", ";
        json_write_escaped(out, texts[i]);
    }
    return out + "]";
}

}  // namespace vam
