#pragma once
// The Windows Firewall rules of a base name, through the network shell ("netsh advfirewall
// firewall"), and the ports a server installation will listen on. A base name with a protocol
// stands for an inbound and an outbound rule per protocol ("<base> - TCP", "<base> - TCP -
// Outbound", then UDP); every operation visits them in that order. Everything here blocks.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/firewall.hpp"
#include "runtime/result.hpp"

namespace vam::commands::firewall_commands {

inline constexpr const char* kRulePrefix = "ARK Server - ";
inline constexpr const char* kNoRulesMatch = "No rules match the specified criteria";
// What a rule operation says on a system without the tool.
inline constexpr const char* kNoNetshText =
    "Windows' netsh firewall tool is not on this system; open the ports with the host's firewall";

// ---- The tool

struct NetshOutput {
    int exit_code = -1;  // -1 when a signal ended it
    std::string stdout_text;
    std::string stderr_text;
};

// The longest a netsh run may take before it is killed; a start error then says so.
std::chrono::milliseconds netsh_time_limit();
// Tests shorten it; a zero duration restores the 30 s.
void set_netsh_time_limit(std::chrono::milliseconds limit);

// "netsh" from PATH with each argument passed as one (no shell), no input, its output decoded as
// UTF-8 with invalid bytes replaced. A start error (also a run past the time limit) is the error,
// kNoNetshText where the tool is not on PATH; a non-zero exit code is not.
Result<NetshOutput> run_netsh(const std::vector<std::string>& args);

// ---- Names and numbers

// "TCP", "UDP" or "Both" in any letter case: the upper-case protocols given to netsh.
Result<std::vector<std::string>> expand_protocol(std::string_view protocol);
// Inbound then outbound name of each protocol.
std::vector<std::string> rule_names(const std::string& base_name, const std::vector<std::string>& protocols);
// "ARK Server - <profile name>".
std::string profile_base_name(const std::string& profile_name);
// The game server's executable under an installation, joined as Windows text.
std::string server_program_path(const std::string& install_path);
// Decimal digits with an optional leading "+", at most 65535.
std::optional<std::uint16_t> read_port_number(std::string_view text);
// Whether two port lists ("a,b,c") hold the same ports, whatever their order or spelling.
bool same_ports(std::string_view a, std::string_view b);

// ---- Rule operations

// Adds the inbound and outbound rule of every protocol, allowing `port_list` for `program`. Stops
// at the first failure; the rules made before it stay.
Status add_firewall_rules_for_program(const std::string& base_name, const std::string& port_list,
                                      const std::string& protocol, const std::string& program);
// The same for the game server of an installation.
Status add_firewall_rules(const std::string& base_name, const std::string& port_list,
                          const std::string& protocol, const std::string& install_path);
// Every local port the rules allow, once each, in port order; none when they hold none.
Result<std::optional<std::string>> query_firewall_rule_ports(const std::string& base_name,
                                                             const std::string& protocol);
// Whether any rule of the set exists.
Result<bool> firewall_rules_exist(const std::string& base_name, const std::string& protocol);
// Succeed only when every name was deleted (switched) or did not exist: a failure on one name is
// reported with the others, so no caller forgets rules that are still in place.
Status delete_firewall_rules(const std::string& base_name, const std::string& protocol);
Status set_firewall_rules_enabled(const std::string& base_name, bool enabled, const std::string& protocol);

// Every rule of that name as netsh shows it, in its order; none when it reports no match. The name
// goes to netsh as one argument, unchanged.
Result<std::vector<ExistingFirewallRule>> list_firewall_rules(const std::string& rule_name);

// ---- The installation's ports

// The game port and the one above it (7777,7778 without an enabled "Port"; none for a value that
// is no port), then the staged RCON port or 27020. Fails only when the launch options cannot be read.
Result<std::string> detect_server_ports(const std::string& install_path);
// The trimmed value of `key` in `[section]` (both case-sensitive); none for an unreadable file or a
// missing key. "Failed to read <path>: ..." when the file is not UTF-8.
Result<std::optional<std::string>> read_ini_key_value(const std::filesystem::path& path,
                                                      const std::string& section, const std::string& key);

}  // namespace vam::commands::firewall_commands
