// The file server's rules: no database row, the firewall is their only record.
#include "commands/firewall_commands.hpp"
#include "platform/process.hpp"

namespace vam::commands::firewall_commands {

namespace {

// Digits only, 1 to 65535: the text becomes netsh's port list as it is.
bool is_single_port(const std::string& text) {
    // No port needs more than five digits, and the bound keeps std::stoi below from overflowing;
    // empty text would make it throw. "99999" passes here and fails the range check.
    if (text.empty() || text.size() > 5) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    const int n = std::stoi(text);
    return n >= 1 && n <= 65535;
}

// Port and protocol are checked before the lock is taken, so bad input costs neither a wait nor a
// netsh run.
Status create_file_hosting_rules(const std::string& port, const std::string& protocol) {
    if (!is_single_port(port)) return err("Invalid port: " + port);
    VAM_TRY_VOID(expand_protocol(protocol));
    VAM_TRY(auto program, platform::current_exe_path());
    // The base name stands where a profile's uuid would be as the lock's key. It is held from the
    // existence check through the adding, so two requests cannot both find nothing and both add.
    ProfileFirewallLock lock(FILE_HOSTING_RULE_NAME);
    VAM_TRY(bool exists, firewall_rules_exist(FILE_HOSTING_RULE_NAME, protocol));
    if (exists) return err(std::string("Firewall rules for '") + FILE_HOSTING_RULE_NAME + "' already exist");
    return add_firewall_rules_for_program(FILE_HOSTING_RULE_NAME, port, protocol, program.string());
}

}  // namespace

[[nodiscard]] awaitable<Status> create_admin_list_firewall_rule(std::string port, std::string protocol) {
    co_return co_await blocking([port = std::move(port), protocol = std::move(protocol)] {
        return create_file_hosting_rules(port, protocol);
    });
}

// The port is ignored because rules are found by name. "Both" covers the TCP and the UDP names
// whichever were made, and a name without a rule counts as done.
[[nodiscard]] awaitable<Status> remove_admin_list_firewall_rule(std::string) {
    co_return co_await blocking([] {
        ProfileFirewallLock lock(FILE_HOSTING_RULE_NAME);
        return delete_firewall_rules(FILE_HOSTING_RULE_NAME, "Both");
    });
}

[[nodiscard]] awaitable<Status> set_admin_list_firewall_enabled(std::string, bool enabled) {
    co_return co_await blocking([enabled] {
        ProfileFirewallLock lock(FILE_HOSTING_RULE_NAME);
        return set_firewall_rules_enabled(FILE_HOSTING_RULE_NAME, enabled, "Both");
    });
}

[[nodiscard]] awaitable<Result<std::vector<ExistingFirewallRule>>> get_existing_firewall_rules(
    std::string rule_name_pattern) {
    co_return co_await blocking([name = std::move(rule_name_pattern)] { return list_firewall_rules(name); });
}

}  // namespace vam::commands::firewall_commands
