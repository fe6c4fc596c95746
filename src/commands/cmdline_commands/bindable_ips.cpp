// The IPv4 addresses a game server can be told to bind to.
#include "commands/cmdline_commands.hpp"
#include "platform/network_interfaces.hpp"

namespace vam::commands {

namespace {

// The label depends on the caller: the adapter's description for the detailed list, its name for
// the simple one. Adapters without IPv4 addresses stay in and later add nothing.
std::vector<AdapterAddresses> adapters_with(const std::vector<platform::NetworkAdapter>& adapters,
                                            bool detailed) {
    std::vector<AdapterAddresses> out;
    for (const auto& a : adapters)
        out.push_back(AdapterAddresses{detailed ? a.description : a.name, a.ipv4_addresses});
    return out;
}

}  // namespace

std::vector<BindableIp> select_bindable_ips(const std::vector<AdapterAddresses>& adapters) {
    // The wildcard entry comes first and is present even when no adapter has an address.
    std::vector<BindableIp> out{{"0.0.0.0", "0.0.0.0 (All interfaces)"}};
    for (const auto& adapter : adapters) {
        for (const auto& ip : adapter.ipv4_addresses) {
            if (ip.rfind("127.", 0) == 0) continue;
            bool known = false;
            for (const auto& e : out) known = known || e.ip == ip;
            if (known) continue;
            out.push_back(BindableIp{ip, ip + " (" + adapter.label + ")"});
        }
    }
    return out;
}

Result<std::vector<std::string>> cmdline_commands::get_bindable_ips() {
    auto adapters = platform::list_network_adapters();
    if (!adapters.ok()) return err("Failed to enumerate network interfaces: " + adapters.error());
    std::vector<std::string> out;
    // Labels are discarded here, so the addresses and their order match those a detailed listing
    // of the same adapters gives.
    for (auto& e : select_bindable_ips(adapters_with(*adapters, false))) out.push_back(std::move(e.ip));
    return out;
}

Result<std::vector<BindableIp>> cmdline_commands::get_bindable_ips_detailed() {
    // One listing serves both labels here; the simple one is the fallback where they differ.
    auto adapters = platform::list_network_adapters();
    if (!adapters.ok()) return err("Failed to enumerate network interfaces: " + adapters.error());
    return select_bindable_ips(adapters_with(*adapters, true));
}

}  // namespace vam::commands
