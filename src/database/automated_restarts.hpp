#pragma once
// The table of per-profile restart schedules.
#include <string_view>

#include "database/sqlite.hpp"

namespace vam::database {

// Creates `automated_restarts` and adds the columns an older table lacks.
Status init_automated_restarts_table(Connection& conn);
Status add_automated_restarts_column(Connection& conn, std::string_view column, std::string_view definition);

}  // namespace vam::database
