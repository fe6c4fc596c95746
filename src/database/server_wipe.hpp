#pragma once
// The wipe tables: wipe schedules and the record of every wipe run.
#include "database/sqlite.hpp"

namespace vam::database {

// Creates both tables and their indexes and adds the columns older tables lack.
Status init_server_wipe_tables(Connection& conn);

}  // namespace vam::database
