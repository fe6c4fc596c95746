#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>

#include "platform/network_interfaces.hpp"
#include "platform/os_error.hpp"
#include "platform/utf8.hpp"

namespace vam::platform {

Result<std::vector<NetworkAdapter>> list_network_adapters() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return err(os_error_text(errno));
    std::vector<NetworkAdapter> out;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_name) continue;
        const std::string name = decode_utf8_lossy(a->ifa_name);
        NetworkAdapter* adapter = nullptr;
        for (auto& existing : out)
            if (existing.name == name) adapter = &existing;
        if (!adapter) {
            out.push_back(NetworkAdapter{name, name, {}});
            adapter = &out.back();
        }
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        char text[INET_ADDRSTRLEN] = {};
        if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text))
            adapter->ipv4_addresses.emplace_back(text);
    }
    ::freeifaddrs(list);
    return out;
}

}  // namespace vam::platform
