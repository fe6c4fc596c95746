#pragma once
// The table of per-profile firewall rule settings: the system's memory of the rules it made, so
// renames, switches, removals and the check at every start know which rules to touch. Each
// operation runs on a connection the caller holds.
#include <optional>
#include <string>
#include <vector>

#include "database/sqlite.hpp"
#include "model/firewall.hpp"

namespace vam::database {

// Creates `firewall_settings`; an older table with the column "ports" is rebuilt into the current
// form with its rows kept.
Status init_firewall_settings_table(Connection& conn);

// None when the profile has no row.
Result<std::optional<FirewallSettings>> get_firewall_settings_by_profile(Connection& conn,
                                                                         const std::string& profile_uuid);
Status insert_firewall_settings(Connection& conn, const FirewallSettings& settings);
// Every column but created_at, for the row of settings.profile_uuid.
Status update_firewall_settings(Connection& conn, const FirewallSettings& settings);
Status update_firewall_enabled_status(Connection& conn, const std::string& profile_uuid, bool enabled,
                                      const std::string& updated_at);
// A profile without a row is no error, here or in the updates.
Status delete_firewall_settings(Connection& conn, const std::string& profile_uuid);
// Ordered by profile name in SQLite's byte order (upper case first).
Result<std::vector<FirewallSettings>> select_all_firewall_settings(Connection& conn);

}  // namespace vam::database
