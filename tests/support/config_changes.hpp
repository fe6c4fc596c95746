#pragma once
// A scheduled config change request as the config scheduler page sends it, for the tests of its
// commands.
#include "model/json.hpp"

namespace vam::testing {

// "Rates": the XP multiplier set to 2 every 30 minutes, with `extra` added or replaced.
inline Json rates_change_request(const Json& extra = Json::object()) {
    Json r{{"name", "Rates"},
           {"config_type", "game_user_settings"},
           {"section", "ServerSettings"},
           {"key", "XPMultiplier"},
           {"value", "2"},
           {"schedule_type", "interval"},
           {"schedule_value", R"({"interval":30})"}};
    for (const auto& [k, v] : extra.items()) r[k] = v;
    return r;
}

}  // namespace vam::testing
