// Arbitrary bytes from a server must never crash the RCON client. The first byte picks the path:
// - even: the packet reader alone, the rest cut into reads of a size the first byte also picks, as
//   a network would deliver them;
// - odd: the whole client on a real loopback connection: the rest is what the "server" sends
//   before it ends its side, and the client authenticates and runs one command against it.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "services/rcon_client.hpp"

namespace {

void feed_reader(const char* bytes, std::size_t left, std::size_t step) {
    vam::RconPacketReader reader;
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
}

// One listening socket for the whole run; each input is one accepted connection.
int listener(int& port) {
    static int fd = -1;
    static int bound_port = 0;
    if (fd < 0) {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(fd, 4) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            std::abort();
        bound_port = ntohs(a.sin_port);
    }
    port = bound_port;
    return fd;
}

void run_client(const char* bytes, std::size_t size) {
    int port = 0;
    int lfd = listener(port);
    using std::chrono::milliseconds;
    // The handshake completes in the listen queue, so connecting needs no second thread.
    auto client =
        vam::RconClient::connect("127.0.0.1:" + std::to_string(port), milliseconds(200), milliseconds(200));
    if (!client.ok()) std::abort();  // loopback with a listener: this is a harness fault
    int peer = ::accept(lfd, nullptr, nullptr);
    if (peer < 0) std::abort();
    for (std::size_t sent = 0; sent < size;) {
        auto n = ::send(peer, bytes + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    ::shutdown(peer, SHUT_WR);  // the client sees the end of the stream after the bytes
    auto accepted = (*client)->authenticate("password");
    if (accepted.ok() && *accepted) {
        auto reply = (*client)->execute("ListPlayers");
        if (reply.ok()) (void)vam::is_valid_utf8(*reply);
        (void)(*client)->execute("GetGameLog");  // a broken stream fails at once
    }
    client->reset();
    ::close(peer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    // Inputs this small fit the loopback socket buffers, so the client gets them whole.
    if ((data[0] & 1) && size <= 64 * 1024)
        run_client(bytes, size - 1);
    else
        feed_reader(bytes, size - 1, 1 + (data[0] >> 1) % 17);
    return 0;
}
