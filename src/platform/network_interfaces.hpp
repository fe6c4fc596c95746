#pragma once
// The machine's network adapters and their IPv4 unicast addresses, in the order the system
// reports them.
#include <string>
#include <vector>

#include "runtime/result.hpp"

namespace vam::platform {

struct NetworkAdapter {
    std::string name;         // the adapter's permanent name
    std::string description;  // the adapter's description (the name where the system has none)
    std::vector<std::string> ipv4_addresses;  // dotted decimal
};

// Errors are the system's description and " (os error N)".
Result<std::vector<NetworkAdapter>> list_network_adapters();

}  // namespace vam::platform
