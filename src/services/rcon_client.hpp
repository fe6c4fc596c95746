#pragma once
// Source RCON client over TCP: connect, authenticate, one command at a time, close when dropped.
// Every socket operation has a deadline, so a silent server never holds a caller past it.
// The calls block the calling thread; tasks run them through blocking().
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/result.hpp"

namespace vam {

inline constexpr std::int32_t kRconAuth = 3;
inline constexpr std::int32_t kRconAuthResponse = 2;
inline constexpr std::int32_t kRconExecCommand = 2;
inline constexpr std::int32_t kRconResponseValue = 0;
// A response body of this size may continue in the next packet (the protocol's packet limit).
inline constexpr std::size_t kRconMaxBody = 4096;
// Largest packet accepted from a server; some send more than the protocol's 4096 bytes at once.
inline constexpr std::size_t kRconMaxPacket = 1 << 20;

struct RconPacket {
    std::int32_t id = 0;
    std::int32_t type = 0;
    std::string body;
};

std::string encode_rcon_packet(std::int32_t id, std::int32_t type, std::string_view body);

// Turns the bytes a server sends into packets. A size field outside 10..kRconMaxPacket is a
// framing error; after it the stream cannot be trusted and the reader stays failed.
class RconPacketReader {
  public:
    void feed(const char* data, std::size_t n);
    // The next whole packet, none while more bytes are needed, or the framing error.
    Result<std::optional<RconPacket>> next();
    std::size_t buffered() const { return buf_.size() - pos_; }

  private:
    std::string buf_;
    std::size_t pos_ = 0;
    std::optional<std::string> failed_;
};

bool is_valid_utf8(std::string_view s);

class RconClient {
  public:
    // `address` is host ":" port. Connecting is bounded by the write timeout.
    static Result<std::unique_ptr<RconClient>> connect(const std::string& address,
                                                       std::chrono::milliseconds read_timeout,
                                                       std::chrono::milliseconds write_timeout);
    ~RconClient();
    RconClient(const RconClient&) = delete;
    RconClient& operator=(const RconClient&) = delete;

    // true: accepted; false: refused (the server answered with request id -1).
    Result<bool> authenticate(const std::string& password);
    // The reply text; bodies of a multi-packet reply are joined.
    Result<std::string> execute(const std::string& command);

    struct Impl;

  private:
    explicit RconClient(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace vam
