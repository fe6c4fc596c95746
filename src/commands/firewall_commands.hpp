#pragma once
// A profile's Windows Firewall rules from its firewall dialog: what is stored, which ports the
// rules and the installation hold, making and changing the rules, switching and removing them;
// and the rules of the application's own file server, which only the firewall records.
// The rules themselves are rules.hpp's; the row is database/firewall.hpp's. One profile's
// commands (and its start's check) run one at a time, and the shared connection is never held
// while netsh runs.
#include <optional>
#include <string>
#include <vector>

#include "commands/firewall_commands/profile_rules.hpp"
#include "commands/firewall_commands/rules.hpp"
#include "database/db_conn.hpp"
#include "ipc/command.hpp"
#include "model/firewall.hpp"
#include "model/requests.hpp"

namespace vam::commands::firewall_commands {

using Db = ipc::State<DbConn>;

// Detects the ports, then makes, renames or switches the rules as the request differs from the
// row, and stores it. A change of name or protocol replaces the old set, so one set exists.
[[nodiscard]] awaitable<Status> create_or_update_firewall(CreateFirewallRequest request, Db db);
// Switches the rules the row names. "Firewall settings not found for this profile" without a row.
[[nodiscard]] awaitable<Status> set_firewall_enabled_for_profile(std::string profile_uuid, bool enabled,
                                                                 Db db);
// Deletes the rules, then the row; a rule that cannot be deleted keeps the row for another try.
[[nodiscard]] awaitable<Status> remove_firewall_for_profile(std::string profile_uuid, Db db);
[[nodiscard]] awaitable<Result<std::vector<FirewallSettings>>> list_firewall_settings(Db db);
[[nodiscard]] awaitable<Result<std::optional<FirewallSettings>>> get_firewall_settings(
    std::string profile_uuid, Db db);
// The ports the rules of a base name allow; null when they hold none. Touches no database.
[[nodiscard]] awaitable<Result<std::optional<std::string>>> get_firewall_rule_ports(std::string rule_name,
                                                                                    std::string protocol);
[[nodiscard]] awaitable<Result<std::string>> get_detected_server_ports(std::string install_path);

// ---- The file server's rules: base name "ARK Server - File Hosting Server", allowing the port for
// this program (the process that serves the files). Removal and the switch work on all four names.
inline constexpr const char* FILE_HOSTING_RULE_NAME = "ARK Server - File Hosting Server";

// "Invalid port: <text>" unless the port is 1 to 65535 in digits; refused while any rule exists.
[[nodiscard]] awaitable<Status> create_admin_list_firewall_rule(std::string port, std::string protocol);
[[nodiscard]] awaitable<Status> remove_admin_list_firewall_rule(std::string port);
[[nodiscard]] awaitable<Status> set_admin_list_firewall_enabled(std::string port, bool enabled);
// The rules of that name as netsh shows them; an empty list when there is none.
[[nodiscard]] awaitable<Result<std::vector<ExistingFirewallRule>>> get_existing_firewall_rules(
    std::string rule_name_pattern);

}  // namespace vam::commands::firewall_commands
