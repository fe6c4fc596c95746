#pragma once
// The RCON manager's tables: command history, server groups, scheduled commands, presets, the
// per-server RCON log, and weighted command pools.
#include <string_view>

#include "database/sqlite.hpp"

namespace vam::database {

struct RconPresetSeed {
    std::string_view name;
    std::string_view command;
    std::string_view description;
};
// The system presets, in seeding order.
const std::vector<RconPresetSeed>& system_rcon_presets();

// Creates the eight tables and their indexes, adds later columns, turns old "true"/"false" flags into
// numbers and inserts the missing system presets.
Status init_rcon_manager_tables(Connection& conn);

Status migrate_game_logs_source(Connection& conn);
Status migrate_save_world_before_execute(Connection& conn);
Status migrate_startup_tracking(Connection& conn);
Status migrate_shutdown_tracking(Connection& conn);
Status migrate_scheduled_command_pool(Connection& conn);
Status migrate_pool_grace_period(Connection& conn);
Status normalize_boolean_columns(Connection& conn);
Status seed_preset_commands(Connection& conn);

}  // namespace vam::database
