#pragma once
// The catalogue of game maps: the official maps, seeded here, and the operator's custom maps.
#include <string_view>
#include <vector>

#include "database/sqlite.hpp"

namespace vam::database {

struct OfficialMap {
    std::string_view map_id;
    std::string_view label;
};
// The official maps, in seeding order.
const std::vector<OfficialMap>& official_maps();

// Creates `map_database` and makes every official map present as an official row (a custom row
// holding an official map id becomes that official row).
Status init_map_database(Connection& conn);

}  // namespace vam::database
