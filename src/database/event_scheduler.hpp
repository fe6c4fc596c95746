#pragma once
// The event scheduler's tables (scheduled events and their history) and the seasonal presets.
#include <string_view>
#include <vector>

#include "database/sqlite.hpp"

namespace vam::database {

struct PresetEvent {
    std::string_view name;
    std::string_view mod_id;
    unsigned start_month, start_day;
    unsigned end_month, end_day;
};
// The seasonal presets, in seeding order.
const std::vector<PresetEvent>& preset_events();

// Creates both tables and their five indexes.
Status init_event_scheduler_tables(Connection& conn);
// Inserts each preset of the current local year unless a preset row of that name exists.
Status seed_preset_events(Connection& conn);

}  // namespace vam::database
