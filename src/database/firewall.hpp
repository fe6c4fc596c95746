#pragma once
// The table of per-profile firewall rule settings.
#include "database/sqlite.hpp"

namespace vam::database {

// Creates `firewall_settings`; an older table with the column "ports" is rebuilt into the current
// form with its rows kept.
Status init_firewall_settings_table(Connection& conn);

}  // namespace vam::database
