#pragma once
// The background services' 60-second cache of RCON endpoints, keyed by install path (byte for
// byte). Files are never read under the lock: two callers that miss together both read.
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "runtime/result.hpp"
#include "services/rcon_endpoint.hpp"

namespace vam {

class ConfigCache {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kTimeToLive{60};

    ConfigCache() = default;
    // Tests move time by hand.
    explicit ConfigCache(std::function<Clock::time_point()> now) : now_(std::move(now)) {}

    // The endpoint, from the cache while younger than 60 s, else from disk (read_rcon_config);
    // a failed read returns its error and leaves the cache as it was.
    Result<RconConfig> get_rcon_config(const std::string& install_path);

  private:
    struct Entry {
        RconConfig config;
        Clock::time_point stored_at;
    };
    std::function<Clock::time_point()> now_ = [] { return Clock::now(); };
    std::mutex m_;
    std::map<std::string, Entry> entries_;
};

}  // namespace vam
