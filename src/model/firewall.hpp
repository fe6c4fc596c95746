#pragma once
// A profile's stored firewall choice: whether its rules are wanted, and the base name and protocol
// they were made under.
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

}  // namespace vam

VAM_RECORD(vam::FirewallSettings, "FirewallSettings", VAM_FIELD(profile_uuid), VAM_FIELD(enabled),
           VAM_FIELD(profile_name), VAM_FIELD(protocol), VAM_FIELD(rule_name), VAM_FIELD(created_at),
           VAM_FIELD(updated_at));
// The records of this file; their codecs are compiled once, in firewall.cpp.
#define VAM_FIREWALL_RECORDS(X) X(vam::FirewallSettings)
VAM_FIREWALL_RECORDS(VAM_RECORD_EXTERN)
