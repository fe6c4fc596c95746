#pragma once
// The config scheduler's tables: scheduled configuration changes and their history.
#include <string_view>

#include "database/sqlite.hpp"

namespace vam::database {

// Creates both tables with their indexes and adds the later columns of the changes table.
Status init_config_scheduler_tables(Connection& conn);
Status add_config_change_column(Connection& conn, std::string_view column, std::string_view definition);

}  // namespace vam::database
