#include "services/rcon_client.hpp"

#include "runtime/asio.hpp"

namespace vam {

namespace {

using asio::ip::tcp;
using std::chrono::milliseconds;

// A full-size body may be followed by more of the same reply; the game sends them back to back.
constexpr milliseconds kContinuationWindow{1000};
constexpr std::size_t kMaxReply = 16u << 20;

void put_i32(std::string& out, std::int32_t v) {
    auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

std::int32_t get_i32(const char* p) {
    auto b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<std::int32_t>(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 |
                                     std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24);
}

std::string describe(milliseconds d) {
    if (d.count() % 1000 == 0) return std::to_string(d.count() / 1000) + " s";
    return std::to_string(d.count()) + " ms";
}

}  // namespace

std::string encode_rcon_packet(std::int32_t id, std::int32_t type, std::string_view body) {
    std::string out;
    out.reserve(body.size() + 14);
    put_i32(out, static_cast<std::int32_t>(body.size() + 10));
    put_i32(out, id);
    put_i32(out, type);
    out.append(body);
    out.push_back('\0');
    out.push_back('\0');
    return out;
}

void RconPacketReader::feed(const char* data, std::size_t n) {
    if (failed_) return;
    if (pos_ > 0 && pos_ == buf_.size()) {
        buf_.clear();
        pos_ = 0;
    }
    buf_.append(data, n);
}

Result<std::optional<RconPacket>> RconPacketReader::next() {
    if (failed_) return err(*failed_);
    if (buffered() < 4) return std::optional<RconPacket>{};
    std::int32_t size = get_i32(buf_.data() + pos_);
    if (size < 10 || static_cast<std::size_t>(size) > kRconMaxPacket) {
        failed_ = "invalid packet from the server: size " + std::to_string(size);
        return err(*failed_);
    }
    if (buffered() < 4 + static_cast<std::size_t>(size)) return std::optional<RconPacket>{};
    const char* p = buf_.data() + pos_ + 4;
    RconPacket packet;
    packet.id = get_i32(p);
    packet.type = get_i32(p + 4);
    // The body ends at its NUL; the protocol's two trailing NULs are not part of it.
    std::string_view rest(p + 8, static_cast<std::size_t>(size) - 8);
    auto nul = rest.find('\0');
    packet.body.assign(rest.substr(0, nul));
    pos_ += 4 + static_cast<std::size_t>(size);
    if (pos_ > (1u << 16) && pos_ * 2 > buf_.size()) {
        buf_.erase(0, pos_);
        pos_ = 0;
    }
    return std::optional<RconPacket>(std::move(packet));
}

bool is_valid_utf8(std::string_view s) {
    std::size_t i = 0, n = s.size();
    while (i < n) {
        auto c = static_cast<unsigned char>(s[i]);
        std::size_t len;
        std::uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > n) return false;
        for (std::size_t k = 1; k < len; ++k) {
            auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) ||
            (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

struct RconClient::Impl {
    asio::io_context io;
    tcp::socket socket{io};
    milliseconds read_timeout{10000};
    milliseconds write_timeout{10000};
    RconPacketReader reader;
    std::int32_t next_id = 1;
    std::optional<std::string> broken;  // set once the stream can no longer be trusted

    // Runs one asynchronous operation on the private context, giving up after `limit`.
    template <class Start>
    bool run_with_deadline(Start start, milliseconds limit, boost::system::error_code& ec, std::size_t& n) {
        bool done = false;
        start([&](const boost::system::error_code& e, std::size_t k) {
            ec = e;
            n = k;
            done = true;
        });
        io.restart();
        io.run_for(limit);
        if (done) return true;
        boost::system::error_code ignored;
        socket.cancel(ignored);
        io.restart();
        io.run();  // lets the cancelled operation finish before its locals go away
        return false;
    }

    Status write_all(const std::string& bytes) {
        if (broken) return err(*broken);
        boost::system::error_code ec;
        std::size_t n = 0;
        bool in_time =
            run_with_deadline([&](auto handler) { asio::async_write(socket, asio::buffer(bytes), handler); },
                              write_timeout, ec, n);
        if (!in_time) {
            broken = "sending to the server timed out after " + describe(write_timeout);
            return err(*broken);
        }
        if (ec) {
            broken = "sending to the server failed: " + ec.message();
            return err(*broken);
        }
        return {};
    }

    // The next packet within `limit`. A timeout leaves the stream usable when `soft` (the caller
    // was only waiting to see whether more would come).
    Result<std::optional<RconPacket>> read_packet(milliseconds limit, bool soft) {
        if (broken) return err(*broken);
        auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            auto next = reader.next();
            if (!next.ok()) {
                broken = next.error();
                return err(*broken);
            }
            if (next->has_value()) return next;
            auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) left = milliseconds(0);
            char chunk[8192];
            boost::system::error_code ec;
            std::size_t n = 0;
            bool in_time =
                left.count() > 0 &&
                run_with_deadline([&](auto handler) { socket.async_read_some(asio::buffer(chunk), handler); },
                                  left, ec, n);
            if (!in_time) {
                if (soft) return std::optional<RconPacket>{};
                broken = "no answer from the server within " + describe(read_timeout);
                return err(*broken);
            }
            if (ec == asio::error::eof || ec == asio::error::connection_reset) {
                broken = "the server closed the connection";
                return err(*broken);
            }
            if (ec) {
                broken = "reading from the server failed: " + ec.message();
                return err(*broken);
            }
            reader.feed(chunk, n);
        }
    }

    std::int32_t take_id() {
        std::int32_t id = next_id++;
        if (next_id <= 0) next_id = 1;  // -1 is the refusal marker; stay positive
        return id;
    }
};

RconClient::RconClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

RconClient::~RconClient() {
    boost::system::error_code ignored;
    impl_->socket.shutdown(tcp::socket::shutdown_both, ignored);
    impl_->socket.close(ignored);
}

Result<std::unique_ptr<RconClient>> RconClient::connect(const std::string& address, milliseconds read_timeout,
                                                        milliseconds write_timeout) {
    auto colon = address.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == address.size())
        return err("invalid address '" + address + "': expected host:port");
    std::string host = address.substr(0, colon);
    std::string port = address.substr(colon + 1);

    auto impl = std::make_unique<Impl>();
    impl->read_timeout = read_timeout;
    impl->write_timeout = write_timeout;
    auto deadline = std::chrono::steady_clock::now() + write_timeout;

    boost::system::error_code ec;
    tcp::endpoint target;
    // Endpoints are IPv4 addresses as a rule; only a name needs the resolver (and its thread).
    auto literal = asio::ip::make_address(host, ec);
    unsigned long port_number = 0;
    bool numeric_port = port.size() <= 5 && port.find_first_not_of("0123456789") == std::string::npos &&
                        (port_number = std::stoul(port)) <= 65535;
    if (!ec && numeric_port) {
        target = tcp::endpoint(literal, static_cast<unsigned short>(port_number));
    } else {
        ec.clear();
        tcp::resolver resolver(impl->io);
        tcp::resolver::results_type endpoints;
        bool resolved = false;
        resolver.async_resolve(host, port, asio::ip::resolver_base::numeric_service,
                               [&](const boost::system::error_code& e, tcp::resolver::results_type r) {
                                   ec = e;
                                   endpoints = std::move(r);
                                   resolved = true;
                               });
        impl->io.run_for(write_timeout);
        if (!resolved) {
            resolver.cancel();
            impl->io.restart();
            impl->io.run();
            return err("resolving " + host + " timed out after " + describe(write_timeout));
        }
        if (ec) return err("cannot resolve " + host + ": " + ec.message());
        target = endpoints.begin()->endpoint();
    }

    auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) left = milliseconds(1);
    bool connected = false;
    impl->socket.async_connect(target, [&](const boost::system::error_code& e) {
        ec = e;
        connected = true;
    });
    impl->io.restart();
    impl->io.run_for(left);
    if (!connected) {
        boost::system::error_code ignored;
        impl->socket.close(ignored);
        impl->io.restart();
        impl->io.run();
        return err("connecting to " + address + " timed out after " + describe(write_timeout));
    }
    if (ec) return err("cannot connect to " + address + ": " + ec.message());
    boost::system::error_code ignored;
    impl->socket.set_option(tcp::no_delay(true), ignored);
    return std::unique_ptr<RconClient>(new RconClient(std::move(impl)));
}

Result<bool> RconClient::authenticate(const std::string& password) {
    auto& s = *impl_;
    std::int32_t id = s.take_id();
    VAM_TRY_VOID(s.write_all(encode_rcon_packet(id, kRconAuth, password)));
    for (;;) {
        VAM_TRY(auto packet, s.read_packet(s.read_timeout, false));
        // Some servers send an empty response packet before the authentication answer.
        if (packet->type == kRconResponseValue) continue;
        if (packet->type != kRconAuthResponse) {
            s.broken =
                "unexpected packet type " + std::to_string(packet->type) + " in answer to the password";
            return err(*s.broken);
        }
        if (packet->id == -1) return false;
        if (packet->id != id) {
            s.broken = "unexpected answer to the password (id " + std::to_string(packet->id) + ")";
            return err(*s.broken);
        }
        return true;
    }
}

Result<std::string> RconClient::execute(const std::string& command) {
    auto& s = *impl_;
    std::int32_t id = s.take_id();
    VAM_TRY_VOID(s.write_all(encode_rcon_packet(id, kRconExecCommand, command)));
    std::string reply;
    bool first = true;
    for (;;) {
        auto limit = first ? s.read_timeout : std::min(s.read_timeout, kContinuationWindow);
        VAM_TRY(auto packet, s.read_packet(limit, !first));
        if (!packet) break;  // nothing more followed a full packet
        // Answers to earlier requests (a late reply after a timeout) are not this reply.
        if (packet->id != id || packet->type != kRconResponseValue) continue;
        first = false;
        reply += packet->body;
        if (reply.size() > kMaxReply) {
            s.broken = "the reply is larger than " + std::to_string(kMaxReply) + " bytes";
            return err(*s.broken);
        }
        if (packet->body.size() < kRconMaxBody) break;
    }
    if (!is_valid_utf8(reply)) return err("the reply is not valid UTF-8");
    return reply;
}

}  // namespace vam
