/*
 * Serves RCON over TCP by coroutines on the caller's io_context. start opens the acceptor and
 * spawns accept_loop, which spawns one session per connection. A session reads a length-prefixed
 * packet, demands a successful password packet before anything else, then passes commands to the
 * Game and frames the reply with encode_packet. Knobs are fetched afresh for each packet, so a
 * change reaches connections already open. Leaving the session's loop, by break or exception,
 * closes the socket.
 */
#include "rcon_server.hpp"

#include <cctype>

#include <chrono>
#include <cstring>

namespace fake {

namespace asio = vam::asio;
using asio::ip::tcp;
using vam::awaitable;
using vam::use_awaitable;

namespace {

// Shifting the unsigned value emits the low byte first whatever the host's byte order; -1 becomes
// FF FF FF FF.
void put_i32(std::string& out, std::int32_t v) {
    auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

// Each byte is widened to unsigned before its shift, so a high top byte never shifts into a sign
// bit.
std::int32_t get_i32(const unsigned char* p) {
    return static_cast<std::int32_t>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                                     std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24);
}

// Two digits make one byte, so "0aff" gives 0A FF; an odd last digit is dropped. std::stoi throws
// when a pair starts with no hex digit, which ends the calling session through its catch.
std::string from_hex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

}  // namespace

// Whether the command's first word is one the knobs make the game hang up on.
bool fails(const Knobs& k, const std::string& command) {
    auto lower = [](std::string s) {
        for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    // Without a space, find returns npos and substr keeps the whole command; "DoExit now" is
    // compared as "doexit".
    const auto word = lower(command.substr(0, command.find(' ')));
    for (const auto& w : k.rcon_fail_commands)
        if (lower(w) == word) return true;
    return false;
}

std::string encode_packet(std::int32_t id, std::int32_t type, const std::string& body) {
    std::string out;
    // The size leaves out its own four bytes but counts id, type and both NULs: body "abc" gives
    // 13, and 17 bytes on the wire.
    put_i32(out, static_cast<std::int32_t>(body.size() + 10));
    put_i32(out, id);
    put_i32(out, type);
    out += body;
    out.push_back('\0');
    out.push_back('\0');
    return out;
}

RconServer::RconServer(asio::io_context& io, const LaunchOptions& launch, Control& control, Game& game,
                       Transcript& transcript)
    : io_(io), launch_(launch), control_(control), game_(game), transcript_(transcript), acceptor_(io) {}

bool RconServer::start(std::string& error) {
    // The knob's address wins over the launch option, and with neither set the listener takes all
    // IPv4 interfaces.
    Knobs k = control_.current();
    std::string bind = !k.rcon_bind.empty()            ? k.rcon_bind
                       : !launch_.bind_address.empty() ? launch_.bind_address
                                                       : "0.0.0.0";
    try {
        // make_address throws on a malformed address, so it sits inside the try and is reported
        // like a failed bind.
        tcp::endpoint ep(asio::ip::make_address(bind), static_cast<unsigned short>(launch_.rcon_port));
        acceptor_.open(ep.protocol());
        // Must precede bind: it lets a restarted server take the port while old connections linger
        // in TIME_WAIT.
        acceptor_.set_option(tcp::acceptor::reuse_address(true));
        acceptor_.bind(ep);
        acceptor_.listen();
    } catch (const std::exception& e) {
        error = "RCON listener on " + bind + ":" + std::to_string(launch_.rcon_port) + ": " + e.what();
        return false;
    }
    asio::co_spawn(io_, accept_loop(), asio::detached);
    return true;
}

awaitable<void> RconServer::accept_loop() {
    for (;;) {
        boost::system::error_code ec;
        tcp::socket socket = co_await acceptor_.async_accept(asio::redirect_error(use_awaitable, ec));
        if (ec) {
            // Only a cancelled or closed acceptor ends the loop; after other errors it keeps
            // accepting.
            if (ec == asio::error::operation_aborted) co_return;
            continue;
        }
        if (control_.current().rcon_refuse) {
            socket.close();  // turned on while running: hang up at once
            continue;
        }
        // The socket moves into the coroutine's frame, which owns it for as long as the session
        // runs.
        asio::co_spawn(io_, session(std::move(socket)), asio::detached);
    }
}

awaitable<void> RconServer::session(tcp::socket socket) {
    transcript_.record("rcon-connect");
    bool authed = false;
    try {
        for (;;) {
            unsigned char head[4];
            co_await asio::async_read(socket, asio::buffer(head), use_awaitable);
            std::int32_t size = get_i32(head);
            // Checked before the buffer is allocated. 10 is an empty body (id, type, two NULs) and
            // 4106 a full one; negative sizes fail too.
            if (size < 10 || size > static_cast<std::int32_t>(kMaxBody + 10))
                break;  // not a packet the game accepts
            std::string data(static_cast<size_t>(size), '\0');
            co_await asio::async_read(socket, asio::buffer(data), use_awaitable);
            auto* p = reinterpret_cast<const unsigned char*>(data.data());
            std::int32_t id = get_i32(p), type = get_i32(p + 4);
            // The body ends at its first NUL, or at the end of the data if it has none; size >= 10
            // leaves at least two bytes here.
            std::string body(data.data() + 8, strnlen(data.data() + 8, data.size() - 8));

            Knobs k = control_.current();
            // The packet is consumed but the connection stays open, so the client sees silence,
            // even to its password.
            if (k.rcon_never_answer) continue;

            if (type == kAuth) {
                // An empty configured password refuses every login, an empty one included.
                bool ok = !launch_.admin_password.empty() && body == launch_.admin_password;
                transcript_.record("rcon-auth", {{"ok", ok}});
                std::string out;
                if (k.rcon_auth_preamble) out += encode_packet(id, kResponseValue, "");
                // Success echoes the request's id; refusal is signalled by id -1.
                out += encode_packet(ok ? id : -1, kAuthResponse, "");
                co_await asio::async_write(socket, asio::buffer(out), use_awaitable);
                if (!ok || k.rcon_close_after_auth) break;
                authed = true;
                continue;
            }
            if (!authed) break;  // the game hangs up on commands before the password
            // kExecCommand shares the value 2 with kAuthResponse; direction tells them apart, as
            // this side only receives the former.
            if (type != kExecCommand) {
                // An empty response packet is echoed, which lets clients mark the end of a reply.
                co_await asio::async_write(socket, asio::buffer(encode_packet(id, kResponseValue, "")),
                                           use_awaitable);
                continue;
            }

            std::string reply = game_.execute(body);
            if (fails(k, body)) break;  // recorded, then the game hangs up on it
            if (k.rcon_reply_delay_ms > 0) {
                // The wait suspends this session alone; others on the io_context carry on.
                asio::steady_timer t(io_, std::chrono::milliseconds(k.rcon_reply_delay_ms));
                co_await t.async_wait(use_awaitable);
            }
            std::string out;
            if (!k.rcon_garbage_hex.empty()) {
                out = from_hex(k.rcon_garbage_hex);
            } else {
                size_t pos = 0;
                // The body is tested last so that an empty reply still sends one packet. 5000
                // bytes go out as 4096 and 904; exactly 4096 make a single packet.
                do {
                    out += encode_packet(id, kResponseValue, reply.substr(pos, kMaxBody));
                    pos += kMaxBody;
                } while (pos < reply.size());
            }
            co_await asio::async_write(socket, asio::buffer(out), use_awaitable);
        }
    } catch (const std::exception&) {
        // The client went away; nothing to clean up beyond the socket.
    }
    // The error_code overloads keep a peer that has already gone from raising an exception here.
    boost::system::error_code ignored;
    socket.shutdown(tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
}

}  // namespace fake
