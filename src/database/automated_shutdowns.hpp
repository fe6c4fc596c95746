#pragma once
// The table of per-profile shutdown schedules, twin of the restart schedules.
#include <string_view>

#include "database/sqlite.hpp"

namespace vam::database {

// Creates `automated_shutdowns` and adds the columns an older table lacks.
Status init_automated_shutdowns_table(Connection& conn);
Status add_automated_shutdowns_column(Connection& conn, std::string_view column, std::string_view definition);

}  // namespace vam::database
