#include "contract/contract.hpp"

namespace vam::contract {

// The demo catalogues type every hand-built reply in their reply column.
const std::map<std::string, std::string>& free_json_replies() {
    static const std::map<std::string, std::string> list;
    return list;
}

// Nor do their records hold free JSON.
const std::map<std::string, std::string>& free_json_fields() {
    static const std::map<std::string, std::string> list;
    return list;
}

}  // namespace vam::contract
