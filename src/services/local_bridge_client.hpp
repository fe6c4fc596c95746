#pragma once
// The manager's side of the companion plugin's pipe: one short exchange per request on a fresh
// connection (greeting line, one request line, one reply line), the operations sent over it, and the
// heartbeat check that crash detection builds on. Every request runs under a deadline, so a plugin
// that accepts and never answers cannot hold the caller's thread.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "model/pipe_events.hpp"
#include "runtime/asio.hpp"
#include "runtime/result.hpp"

namespace vam {

struct BridgeEndpoint {
    std::string pipe_name;  // "VelkorControl_" + the server UUID
    std::string token;
    bool operator==(const BridgeEndpoint&) const = default;
};

// The limit of one whole exchange for callers that give none (status detection, the connection
// test, shutdown and the player and message callers).
inline constexpr std::chrono::milliseconds kBridgeRequestTimeout{10000};
// The heartbeat limit crash detection uses.
inline constexpr std::chrono::milliseconds kHeartbeatTimeout{10000};

// The endpoint of a server whose config.json names this profile UUID (exact comparison).
std::optional<BridgeEndpoint> bridge_endpoint_for(const std::filesystem::path& install_path,
                                                  std::string_view profile_uuid);
// The endpoint from config.json as it stands, whatever server it names (status detection).
std::optional<BridgeEndpoint> bridge_endpoint_from_config(const std::filesystem::path& install_path);
std::string bridge_pipe_path(std::string_view pipe_name);

// One exchange. Blocking; fails past `timeout` (counted from the moment the pipe is open) with a
// text that contains "timeout".
Result<PipeResponse> bridge_request(const BridgeEndpoint& endpoint, std::string_view op,
                                    const std::optional<std::string>& message,
                                    std::chrono::milliseconds timeout = kBridgeRequestTimeout);

Result<std::vector<PlayerInfo>> bridge_get_players(const BridgeEndpoint& endpoint);
// Fails with "Local Bridge is not enabled" when the server has no endpoint.
Status bridge_save_world(const std::filesystem::path& install_path, std::string_view profile_uuid);
Status bridge_ping(const BridgeEndpoint& endpoint);
Status bridge_shutdown(const BridgeEndpoint& endpoint);
Status bridge_broadcast(const BridgeEndpoint& endpoint, const std::string& text);
Status bridge_server_chat(const BridgeEndpoint& endpoint, const std::string& text);

namespace heartbeat {
struct Healthy {};
struct HealthyAfterStall {
    std::uint64_t duration_ms = 0;
};
struct Frozen {};
struct PipeUnavailable {};
struct Failed {
    std::string text;
};
struct InFlight {};
struct StillStarting {};
}  // namespace heartbeat

using HeartbeatOutcome = std::variant<heartbeat::Healthy, heartbeat::HealthyAfterStall, heartbeat::Frozen,
                                      heartbeat::PipeUnavailable, heartbeat::Failed, heartbeat::InFlight,
                                      heartbeat::StillStarting>;

// The heartbeats that outran their limit, by profile UUID, with the moment they did. One per
// process (registered with the shared objects); the clock can be replaced by tests.
class HeartbeatTracker {
  public:
    using Clock = std::chrono::steady_clock;
    explicit HeartbeatTracker(std::function<Clock::time_point()> now = [] { return Clock::now(); })
        : now_(std::move(now)) {}

    // True when an outstanding heartbeat for the server is younger than 30 s.
    bool in_flight(const std::string& profile_uuid);
    void mark_in_flight(const std::string& profile_uuid);
    void end(const std::string& profile_uuid);
    bool tracked(const std::string& profile_uuid);

  private:
    std::function<Clock::time_point()> now_;
    std::mutex m_;
    std::map<std::string, Clock::time_point> entries_;
};

inline constexpr std::chrono::seconds kHeartbeatInFlightWindow{30};

[[nodiscard]] awaitable<HeartbeatOutcome> bridge_heartbeat(HeartbeatTracker& tracker,
                                                           std::filesystem::path install_path,
                                                           std::string profile_uuid,
                                                           std::chrono::milliseconds limit);
void end_heartbeat_tracking(HeartbeatTracker& tracker, const std::string& profile_uuid);

// The outcome's name ("Healthy", "Frozen", ...), for logs and tests.
std::string heartbeat_outcome_name(const HeartbeatOutcome& outcome);

}  // namespace vam
