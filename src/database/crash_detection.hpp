#pragma once
// The crash detection tables: per-profile watch settings and the recorded crash events.
#include "database/sqlite.hpp"

namespace vam::database {

// Creates both tables and the index of events by profile, and adds the later settings columns.
Status init_crash_detection_tables(Connection& conn);

}  // namespace vam::database
