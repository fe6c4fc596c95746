// Arbitrary bytes from a server, cut into arbitrary reads, must never crash the packet reader.
#include <cstddef>
#include <cstdint>

#include "services/rcon_client.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    vam::RconPacketReader reader;
    // The first byte chooses how the rest is split into reads, as a network would.
    std::size_t step = 1 + data[0] % 17;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    std::size_t left = size - 1;
    while (left > 0) {
        std::size_t n = left < step ? left : step;
        reader.feed(bytes, n);
        bytes += n;
        left -= n;
        for (;;) {
            auto packet = reader.next();
            if (!packet.ok() || !packet->has_value()) break;
            (void)vam::is_valid_utf8((*packet)->body);
        }
    }
    return 0;
}
