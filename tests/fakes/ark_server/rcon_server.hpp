#pragma once
// The game's RCON listener: the Source RCON protocol over TCP (little-endian size, id and type,
// a NUL-terminated body and an empty NUL string). Replies longer than one packet body (4096 bytes)
// go out as several response packets with the request's id, as the game does.
#include <cstdint>
#include <string>

#include "control.hpp"
#include "game.hpp"
#include "options.hpp"
#include "runtime/asio.hpp"
#include "transcript.hpp"

namespace fake {

inline constexpr std::int32_t kAuth = 3;
inline constexpr std::int32_t kAuthResponse = 2;
inline constexpr std::int32_t kExecCommand = 2;
inline constexpr std::int32_t kResponseValue = 0;
inline constexpr std::size_t kMaxBody = 4096;

std::string encode_packet(std::int32_t id, std::int32_t type, const std::string& body);

class RconServer {
  public:
    RconServer(vam::asio::io_context& io, const LaunchOptions& launch, Control& control, Game& game,
               Transcript& transcript);
    // Starts listening; false with the reason when the port cannot be opened.
    bool start(std::string& error);

  private:
    vam::awaitable<void> accept_loop();
    vam::awaitable<void> session(vam::asio::ip::tcp::socket socket);

    vam::asio::io_context& io_;
    const LaunchOptions& launch_;
    Control& control_;
    Game& game_;
    Transcript& transcript_;
    vam::asio::ip::tcp::acceptor acceptor_;
};

}  // namespace fake
