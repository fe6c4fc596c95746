#pragma once
// The machine's public IPv4 address, asked of four echo services in turn and kept for 30 minutes.
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "database/db_conn.hpp"
#include "runtime/clock.hpp"
#include "runtime/result.hpp"
#include "runtime/runtime.hpp"
#include "services/setup_context.hpp"

namespace vam {

enum class EchoAnswer { Json, Text };

struct EchoEndpoint {
    std::string url;
    EchoAnswer answer = EchoAnswer::Text;
};

// The endpoints' addresses are settings; these are their defaults, in the order tried.
inline constexpr std::array<const char*, 4> kPublicIpEndpointKeys = {
    "public_ip_endpoint_1", "public_ip_endpoint_2", "public_ip_endpoint_3", "public_ip_endpoint_4"};
inline constexpr std::array<const char*, 4> kPublicIpEndpointDefaults = {
    "https://api.ipify.org?format=json", "https://ipv4.icanhazip.com", "https://v4.ident.me",
    "https://ipv4.seeip.org/json"};
inline constexpr std::array<EchoAnswer, 4> kPublicIpAnswers = {EchoAnswer::Json, EchoAnswer::Text,
                                                               EchoAnswer::Text, EchoAnswer::Json};

// The four endpoints with the addresses the settings hold (defaults where unset).
std::array<EchoEndpoint, 4> public_ip_endpoints(const std::shared_ptr<DbConn>& db);

// Four dot-separated decimal parts of 0 to 255, each optionally with one leading '+'.
bool is_ipv4_text(std::string_view text);

// Asks the endpoints one after another; the first valid address, or why the last one failed.
[[nodiscard]] awaitable<Result<std::string>> fetch_public_ip(
    std::array<EchoEndpoint, 4> endpoints,
    std::chrono::milliseconds request_limit = std::chrono::seconds(10));

// A managed object: the application registers one (build_public_ip_cache) and the commands take it.
class PublicIpCache {
  public:
    static constexpr std::chrono::seconds kLifetime{1800};

    [[nodiscard]] awaitable<Result<std::string>> get(std::shared_ptr<DbConn> db);
    [[nodiscard]] awaitable<Result<std::string>> refresh(std::shared_ptr<DbConn> db);
    void clear();  // tests

    Clock clock;
    std::chrono::milliseconds request_limit{10000};

  private:
    // Reads the endpoints, asks them in turn and keeps the answer.
    [[nodiscard]] awaitable<Result<std::string>> fetch_and_store(std::shared_ptr<DbConn> db);
    struct Entry {
        std::string ip;
        std::chrono::steady_clock::time_point fetched_at;
    };
    std::mutex m_;
    std::optional<Entry> entry_;
};

void build_public_ip_cache(SetupContext& ctx);

}  // namespace vam
