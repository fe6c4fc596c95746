#pragma once
// Crash detection's watch list: one record per watched server with its latest health samples, the
// times of automatic restarts and the marks that decide how a vanished process is judged. Process
// control sets two of those marks: a start (which opens the grace period) and a shutdown the
// operator asked for (so the process's disappearance is not taken for a crash). Copies of the
// service share the list.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "markers/server_state.hpp"

namespace vam {

// The outcome of the plugin heartbeat of one check.
struct PluginHealth {
    enum class Kind { Healthy, HealthyPostGC, Timeout, NotAvailable, Latched, Starting, Error };
    Kind kind = Kind::NotAvailable;
    std::uint64_t gc_duration_ms = 0;  // HealthyPostGC only
};

// The result of one health check.
struct HealthSample {
    std::chrono::steady_clock::time_point sampled_at;
    bool process_running = false;
    bool rcon_responsive = true;
    bool log_active = false;
    std::optional<std::string> crashstack_file;
    bool graceful_exit = false;
    PluginHealth plugin_health;
    bool gc_in_log = false;
};

struct CrashMonitorEntry {
    using Instant = std::chrono::steady_clock::time_point;
    static constexpr std::size_t kMaxHealthSamples = 10;

    std::string profile_uuid;
    std::string tracking_id;
    std::string profile_name;
    std::string install_path;
    std::vector<HealthSample> health_history;  // oldest first
    std::vector<Instant> restart_attempts;
    std::optional<std::uint32_t> hung_pid;
    std::optional<std::uint32_t> last_pid;
    Instant last_check;
    std::optional<Instant> started_at;
    std::optional<Instant> crash_detected_at;
    std::optional<Instant> user_shutdown_at;
    std::uint32_t heartbeat_timeouts = 0;
};

class CrashDetectionService {
  public:
    explicit CrashDetectionService(MarkerManager markers = {});

    // Adds a server to the watch list under its profile uuid; an entry that exists stays as it is.
    // Returns whether it was added.
    bool watch(const std::string& profile_uuid, const std::string& tracking_id,
               const std::string& profile_name, const std::string& install_path);
    // A copy of the record.
    std::optional<CrashMonitorEntry> entry(const std::string& profile_uuid) const;

    // Opens the grace period of a watched server: start time now, samples, crash, user-shutdown
    // and hang marks cleared. An unwatched uuid changes nothing.
    void mark_server_started(const std::string& profile_uuid);
    // Marks the first watched server with this tracking id as shut down by the operator.
    void mark_user_shutdown(const std::string& tracking_id);

    const MarkerManager& marker_manager() const { return marker_manager_; }

  private:
    struct Shared {
        mutable std::mutex m;
        std::map<std::string, CrashMonitorEntry> monitored_servers;
    };
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    MarkerManager marker_manager_;
};

}  // namespace vam
