#pragma once
// The status of every registered game server, and the one place where a status changes. A change
// is pushed to the pages as "server-status-changed" (while the status map's lock is held, so the
// pages see one server's changes in the order applied), starts or stops the server's resource
// sampling, runs its start-up commands when it finishes starting, and queues a status alert.
// Detection finds each server's real state from one process snapshot, its log and its plugin; the
// monitor loop applies it every 10 s under rules that protect statuses set by running operations.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "ipc/command.hpp"
#include "markers/server_state.hpp"
#include "model/profile.hpp"
#include "model/server_status.hpp"
#include "platform/process_snapshot.hpp"
#include "runtime/clock.hpp"
#include "runtime/periodic.hpp"
#include "runtime/runtime.hpp"
#include "services/alert_sink.hpp"
#include "services/profile_services.hpp"
#include "services/server_status_lookup.hpp"
#include "utils/shootergame_log_reader.hpp"

namespace vam {

struct DetectedStatus {
    std::optional<std::uint64_t> process_start_time;
    ServerStatus status = ServerStatus::Offline;
    std::optional<std::uint32_t> pid;
};

// What the plugin inside a running server says about its start-up, asked over the local bridge.
// None: the plugin is not installed or configured, or the request failed.
using PluginReadyProbe = std::function<std::optional<bool>(const std::string& install_folder)>;

// The resource monitor as the status service uses it.
struct ResourceMonitorHooks {
    std::function<void(const std::string& tracking_id, const std::string& profile_name)> add;
    std::function<void(const std::string& tracking_id)> remove;
};

// True for the process names of a server: the executable (with or without its extension) and the
// plugin framework's loader.
bool is_server_process_name(std::string_view name);
// Whether `arg` carries the "-as<tracking id>" marker, whole or as one of its words.
bool argument_carries_marker(std::string_view arg, std::string_view lower_marker);
// Whether `exe` lies inside `install` (or is it), compared in one form ("\" separators, ASCII lowercase).
bool executable_inside(std::string_view exe, std::string_view install);

// The server processes of one snapshot by their markers: every argument and every word of an
// argument that starts with "-as", in lowercase, without its quotes, is a key, so a server's
// candidates are one lookup instead of a scan of the table per server. Each list keeps the snapshot's
// order; the snapshot must outlive the index.
class MarkedProcesses {
  public:
    explicit MarkedProcesses(const platform::ProcessSnapshot& snapshot);
    const std::vector<const platform::ProcessInfo*>& find(const std::string& lower_marker) const;

  private:
    std::unordered_map<std::string, std::vector<const platform::ProcessInfo*>> by_marker_;
};

class ServerStatusService : public std::enable_shared_from_this<ServerStatusService> {
  public:
    static constexpr std::chrono::seconds kPeriod{10};
    static constexpr std::chrono::milliseconds kFirstDetectionDelay{500};
    static constexpr std::uint64_t kTransitionalTimeoutSecs = 601;
    static constexpr std::uint64_t kStartingGraceSecs = 15;
    static constexpr std::uint64_t kRegistrationQuietSecs = 10;

    // `alerts` may be null: no alert is then queued.
    ServerStatusService(ipc::AppHandle app, MarkerManager markers, std::shared_ptr<AlertSink> alerts);

    std::optional<ServerStatus> get_status(const std::string& tracking_id) const;
    std::map<std::string, ServerStatusInfo> get_all_statuses() const;
    // The process id that detection last found for a server it reads as Starting or Online.
    std::optional<std::uint32_t> running_pid(const std::string& tracking_id) const;
    // Grows at every write of an entry and every removal: what a reader derived from the statuses
    // while it had one value still holds while the value stays.
    std::uint64_t status_generation() const;
    // The game version last read for a server, if any.
    std::optional<std::string> server_version(const std::string& tracking_id) const;
    Status update_status(const std::string& tracking_id, ServerStatus status);
    void unregister_server(const std::string& tracking_id);
    void clear_alert_dedup(const std::string& tracking_id);
    void set_pre_start_hold(const std::string& tracking_id);
    void clear_pre_start_hold(const std::string& tracking_id);

    // Records the server as Offline (replacing an earlier entry) and detects it 500 ms later.
    void register_server(const std::string& tracking_id, const std::string& profile_name,
                         std::optional<std::string> install_path);

    // Blocks for log reads and the plugin request.
    DetectedStatus detect_status(const std::string& tracking_id,
                                 std::optional<std::uint64_t> cached_start_time,
                                 const std::optional<std::string>& registered_path,
                                 const platform::ProcessSnapshot& snapshot) const;
    DetectedStatus detect_status(const std::string& tracking_id,
                                 std::optional<std::uint64_t> cached_start_time,
                                 const std::optional<std::string>& registered_path,
                                 const MarkedProcesses& processes) const;
    // Detects the server now (blocking) and applies what the rules allow.
    Result<ServerStatus> refresh_status(const std::string& tracking_id);

    // The loop: one pass at once, then one per period, for the life of the process (or until stop()).
    [[nodiscard]] awaitable<void> run_monitor_loop();
    // One pass over every registered server with one snapshot (blocking).
    void run_monitor_pass();
    void stop() { stopped_ = true; }
    // First detections finished since the service was built (tests wait on it).
    std::uint64_t first_detections_done() const { return first_detections_; }

    // The lookup the RCON services use.
    ServerStatusLookup lookup();

    // ---- Parts that are swapped in tests, and wired at set-up.
    Clock clock;
    std::shared_ptr<const platform::ProcessSource> processes = platform::system_processes();
    std::function<utils::StartupLogState(const std::string& install_folder)> startup_check;
    PluginReadyProbe plugin_ready;  // none set: no plugin is asked
    std::function<std::optional<std::string>(const std::string& install_path)> read_version;
    ResourceMonitorHooks resource_monitor;
    std::chrono::milliseconds period = kPeriod;
    std::chrono::milliseconds first_detection_delay = kFirstDetectionDelay;
    std::chrono::milliseconds resource_add_delay{1000};

  private:
    std::uint64_t now() const;
    // update_status with the status map's lock already held.
    Status update_status_held(const std::string& tracking_id, ServerStatus status);
    std::optional<std::uint64_t> grace_age(const std::string& id, std::uint64_t now) const;
    void emit_change(const ServerStatusInfo& entry, ServerStatus old_status, ServerStatus new_status,
                     const char* failure_prefix) const;
    void enqueue_alert(const ServerStatusInfo& entry, ServerStatus kind, std::uint64_t now) const;
    void spawn_startup_trigger(const std::string& tracking_id, const char* who);
    // Leaves a Starting written after the registration numbered `registered_seq` alone.
    void detect_initial_status(const std::string& tracking_id, const std::string& profile_name,
                               const std::optional<std::string>& install_path, std::uint64_t registered_seq);
    void monitor_one(const std::string& id, const MarkedProcesses& processes, std::uint64_t snapshot_seq);
    // The steps of a status change, with statuses_m_ held.
    bool within_start_grace(const std::string& id, std::uint64_t now) const;
    void write_status(const std::string& id, ServerStatusInfo& entry, ServerStatus next, std::uint64_t now);
    void clear_version_when_down(const std::string& id, const ServerStatusInfo& entry, ServerStatus next);
    void update_resource_monitoring(const std::string& id, const ServerStatusInfo& entry,
                                    ServerStatus old_status, ServerStatus next);
    void alert_change(const ServerStatusInfo& entry, ServerStatus old_status, ServerStatus next,
                      bool in_grace, std::uint64_t now) const;
    // The steps of the monitor's pass over one server; those given an entry run with statuses_m_
    // held.
    struct PassInputs {
        bool timed_out = false;  // a transitional status held too long, which detection overrides
        std::optional<std::uint64_t> process_start_time;
        std::optional<std::string> install_path;
    };
    bool refresh_version(const std::string& id);
    bool transition_timed_out(const std::string& id, const ServerStatusInfo& entry) const;
    std::optional<PassInputs> pass_inputs(const std::string& id) const;
    bool detection_applies(const std::string& id, const ServerStatusInfo& entry, ServerStatus detected,
                           bool timed_out, std::uint64_t now) const;
    void apply_detected(const std::string& id, ServerStatusInfo& entry, const DetectedStatus& detected,
                        ServerStatus current, std::uint64_t now);
    bool detected_alert_due(const std::string& id, const ServerStatusInfo& entry, ServerStatus current,
                            ServerStatus detected, std::uint64_t now) const;
    // Called with statuses_m_ held whenever an entry's status is written.
    void note_write(const std::string& id);
    bool written_since(const std::string& id, std::uint64_t seq) const;
    platform::ProcessSnapshot take_snapshot() const;
    bool startup_complete(const std::string& id, const platform::ProcessInfo& process,
                          const std::string& folder) const;

    ipc::AppHandle app_;
    MarkerManager markers_;
    std::shared_ptr<AlertSink> alerts_;

    // Listeners of the status event run on the emitting thread while this lock is held; one that
    // reads a status on that thread must not deadlock.
    mutable std::recursive_mutex statuses_m_;
    std::map<std::string, ServerStatusInfo> statuses_;
    // A detection applies only what its process snapshot saw: a status written after the snapshot
    // was taken (a stop's Offline, a start's Starting) is newer than anything the snapshot can say.
    std::uint64_t write_seq_ = 0;
    std::map<std::string, std::uint64_t> written_at_;
    mutable std::mutex change_times_m_;
    std::map<std::string, std::uint64_t> status_change_times_;
    mutable std::mutex registration_m_;
    std::map<std::string, std::uint64_t> registration_times_;
    mutable std::mutex grace_m_;
    std::map<std::string, std::uint64_t> starting_grace_;
    mutable std::mutex version_m_;
    std::map<std::string, std::optional<std::string>> version_cache_;
    mutable std::mutex holds_m_;
    std::set<std::string> pre_start_holds_;
    // The server processes whose log already showed the start-up line: a server's log only gains
    // lines until the next start, so the same process (id and start time) in the same folder need
    // not be read again each pass.
    struct StartedProcess {
        std::uint32_t pid = 0;
        std::uint64_t start_time = 0;
        std::string folder;
        bool operator==(const StartedProcess& o) const {
            return pid == o.pid && start_time == o.start_time && folder == o.folder;
        }
    };
    mutable std::mutex started_m_;
    mutable std::map<std::string, StartedProcess> started_;
    std::atomic<bool> stopped_{false};
    LoopGeneration generation_;  // a second run of the loop replaces the first
    std::atomic<std::uint64_t> first_detections_{0};
};

// The adapter through which the profile commands register and unregister servers.
std::shared_ptr<commands::profile_commands::ProfileStatusService> profile_status_adapter(
    std::shared_ptr<ServerStatusService> service);

// Registers every stored profile (start-up, and the headless run that has no page to do it).
void register_stored_profiles(ServerStatusService& service, const std::vector<Profile>& profiles);

}  // namespace vam
