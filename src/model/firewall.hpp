#pragma once
// A profile's stored firewall choice (whether its rules are wanted, and the base name and protocol
// they were made under), and a rule as the host's firewall describes it.
#include <optional>
#include <string>

#include "model/record.hpp"

namespace vam {

struct FirewallSettings {
    std::string profile_uuid;
    bool enabled = false;
    std::string profile_name;  // the name the rules were last made for
    std::string protocol;      // "TCP", "UDP" or "Both", as the page sent it
    std::string rule_name;     // "ARK Server - " and that name
    std::string created_at;
    std::string updated_at;
    bool operator==(const FirewallSettings&) const = default;
};

// One rule as the network shell shows it (any rule, not only the system's own).
struct ExistingFirewallRule {
    std::string name;
    bool enabled = false;
    std::string direction;
    std::string action;
    std::string protocol;
    std::string local_port;
    std::optional<std::string> program;  // none for "Any" or no program line
    std::string profile;
    bool operator==(const ExistingFirewallRule&) const = default;
};

}  // namespace vam

VAM_RECORD(vam::FirewallSettings, "FirewallSettings", VAM_FIELD(profile_uuid), VAM_FIELD(enabled),
           VAM_FIELD(profile_name), VAM_FIELD(protocol), VAM_FIELD(rule_name), VAM_FIELD(created_at),
           VAM_FIELD(updated_at));
VAM_RECORD(vam::ExistingFirewallRule, "ExistingFirewallRule", VAM_FIELD(name), VAM_FIELD(enabled),
           VAM_FIELD(direction), VAM_FIELD(action), VAM_FIELD(protocol), VAM_FIELD(local_port),
           VAM_FIELD(program), VAM_FIELD(profile));
// The records of this file; their codecs are compiled once, in firewall.cpp.
#define VAM_FIREWALL_RECORDS(X) X(vam::FirewallSettings) X(vam::ExistingFirewallRule)
VAM_FIREWALL_RECORDS(VAM_RECORD_EXTERN)
