#pragma once
// Crash detection: a watch list of one record per watched server (its latest health samples, the
// times of automatic restarts and the marks that decide how a vanished process is judged), the
// monitor loop that registers every server whose crash detection is enabled and starts its health
// checks, the check itself, and the response to a crash or hang (record, Discord alert, archive of
// the crash-stack file, kill, restart within a limit per window) or to a server found offline.
// Process control sets two marks: a start (which opens the grace period) and a shutdown the
// operator asked for (so the process's disappearance is not taken for a crash). Copies of the
// service share everything.
//
// Its messages are for a watching operator: standard output, failures on standard error, never the
// application log. The settings' webhook address is a secret and appears in none of them.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "database/crash_detection.hpp"
#include "ipc/command.hpp"
#include "markers/server_state.hpp"
#include "model/profile.hpp"
#include "model/server_status.hpp"
#include "platform/process_snapshot.hpp"
#include "runtime/clock.hpp"
#include "runtime/result.hpp"
#include "runtime/runtime.hpp"
#include "services/local_bridge_client.hpp"
#include "services/setup_context.hpp"

namespace vam {

class ServerStatusService;
using database::CrashDetectionSettings;

// The outcome of the plugin heartbeat of one check.
struct PluginHealth {
    enum class Kind { Healthy, HealthyPostGC, Timeout, NotAvailable, Latched, Starting, Error };
    Kind kind = Kind::NotAvailable;
    std::uint64_t gc_duration_ms = 0;  // HealthyPostGC only
};
// "Healthy", "HealthyPostGC { gc_duration_ms: 900 }", ...
std::string plugin_health_name(const PluginHealth& health);

// The result of one health check.
struct HealthSample {
    std::chrono::steady_clock::time_point sampled_at;
    bool process_running = false;
    bool rcon_responsive = true;  // no console query is made
    bool log_active = false;
    std::optional<std::string> crashstack_file;  // bare name of a fresh crash-stack file
    bool graceful_exit = false;
    PluginHealth plugin_health;
    bool gc_in_log = false;
};

enum class CrashType { Terminated, TerminatedWithCrashstack, Hung };
// "Server Terminated (No Crashstack)", "Server Terminated (Crashstack)", "Server Hung/Frozen".
std::string_view crash_type_display(CrashType type);
// The `crash_type` column: "terminated", "terminated_with_crashstack", "hung".
std::string_view crash_type_column(CrashType type);

struct CrashMonitorEntry {
    using Instant = std::chrono::steady_clock::time_point;
    static constexpr std::size_t kMaxHealthSamples = 10;

    std::string profile_uuid;
    std::string tracking_id;                   // refreshed from the profile at each pass
    std::string profile_name;                  // likewise
    std::string install_path;                  // likewise
    std::vector<HealthSample> health_history;  // oldest first
    std::vector<Instant> restart_attempts;
    std::optional<std::uint32_t> hung_pid;
    std::optional<std::uint32_t> last_pid;
    // The start of the pass that began the latest check (or the watch, before any).
    Instant last_check;
    std::optional<Instant> started_at;
    std::optional<Instant> crash_detected_at;
    std::optional<Instant> user_shutdown_at;
    std::uint32_t heartbeat_timeouts = 0;
    // The server's process as this manager last knew it running (its own launch, the status service
    // when the watch began, a pass's process table) that no check has found gone since; a start
    // mark replaces it. A check that finds no process where one was seen judges a vanished process.
    std::optional<std::uint32_t> seen_pid;
    // When it was seen, counted with the watch's readings of the process table: only a table read
    // after the sighting can tell that the process is gone.
    std::uint64_t seen_seq = 0;
    // A health check of this server is under way; the loop starts no second one until it ends.
    bool check_running = false;
};

// ---- The pure rules, shared by the check and its tests.

// Attempts younger than the window (whole seconds, never below 0).
std::size_t count_recent_restart_attempts(const std::vector<CrashMonitorEntry::Instant>& attempts,
                                          CrashMonitorEntry::Instant now, std::int32_t window_minutes);
// The restart limiter: the kind's flag on and fewer recent attempts than allowed (0 never allows,
// a negative limit never limits).
bool should_auto_restart(const std::vector<CrashMonitorEntry::Instant>& attempts,
                         const CrashDetectionSettings& settings, CrashType type,
                         CrashMonitorEntry::Instant now);
// The text of a crash-stack file: after a UTF-16 or UTF-8 byte-order mark, else UTF-8 when valid,
// else UTF-16 LE when the second and fourth bytes are zero, else UTF-8 with replacements.
std::string decode_text_file(std::string_view bytes);
// The alert's mentions: "@everyone " and "<@&id> " per non-empty trimmed piece of the role list.
std::string crash_alert_mentions(const CrashDetectionSettings& settings);
// The 1500-character cut of a crash-stack's text for the alert.
std::string crashstack_alert_contents(const std::string& text);
// The age of the newest "Garbage Collection Triggered" line stamped by the game (UTC) less than
// 120 s before `now`, with the line cut to 120 characters; none when there is no such line.
struct RecentGc {
    std::int64_t age_secs = 0;
    std::string line;
};
std::optional<RecentGc> find_recent_gc_line(std::string_view log_tail,
                                            std::chrono::system_clock::time_point now);

// What the service uses of the rest of the system; tests replace any member.
struct CrashDetectionOptions {
    // Steady time for the checks' intervals and grace periods; wall time for the log and crash-stack
    // file ages and the game's log stamps.
    Clock clock;
    std::chrono::milliseconds period{10000};
    std::chrono::milliseconds heartbeat_timeout = kHeartbeatTimeout;
    std::chrono::milliseconds taskkill_pause{1000};    // between taskkill attempts
    std::chrono::milliseconds kill_verify_wait{2000};  // before the kill is verified
    std::chrono::milliseconds restart_pause{1000};     // after a kill, before the restart
    std::chrono::milliseconds taskkill_limit{15000};   // one taskkill run
    std::shared_ptr<const platform::ProcessSource> processes = platform::system_processes();
    // The process library's forced kill: true when the process was ended.
    std::function<bool(std::uint32_t pid)> kill_process;
    // Where its lines go.
    std::function<void(std::string_view)> out;
    std::function<void(std::string_view)> err;
    // Between writes of a crash event that found the database busy.
    std::chrono::milliseconds busy_retry_pause = std::chrono::seconds(5);
    // The plugin heartbeat (the bridge's, with the registered tracker, unless replaced).
    std::function<awaitable<HeartbeatOutcome>(std::string install_path, std::string profile_uuid,
                                              std::chrono::milliseconds limit)>
        heartbeat;
    // Posts one Discord webhook message (content, title, description, event type).
    std::function<awaitable<Status>(std::string url, std::string content, std::string title,
                                    std::string description, std::string event_type)>
        send_webhook;
};

class CrashDetectionService {
  public:
    using Instant = CrashMonitorEntry::Instant;

    explicit CrashDetectionService(MarkerManager markers = {});
    CrashDetectionService(ipc::AppHandle app, MarkerManager markers, CrashDetectionOptions options = {});

    // Adds a server to the watch list under its profile uuid, with the start made before it was
    // watched; an entry that exists stays as it is. Returns whether it was added.
    bool watch(const std::string& profile_uuid, const std::string& tracking_id,
               const std::string& profile_name, const std::string& install_path);
    // A copy of the record.
    std::optional<CrashMonitorEntry> entry(const std::string& profile_uuid) const;
    // Changes a record in place under the list's lock (tests and tools); false when unwatched.
    bool edit_entry(const std::string& profile_uuid, const std::function<void(CrashMonitorEntry&)>& edit);

    // Opens the grace period of a watched server: start time now, samples, crash, user-shutdown
    // and hang marks cleared. An unwatched uuid changes nothing.
    void mark_server_started(const std::string& profile_uuid);
    // The start path's mark once it has launched the process: as mark_server_started, and the
    // launched process counts as seen. For a server not watched yet the start is kept, so a watch
    // that begins after it still has the grace period and the process.
    void mark_server_launched(const std::string& profile_uuid, const std::string& tracking_id,
                              std::uint32_t pid);
    // Marks the first watched server with this tracking id as shut down by the operator.
    void mark_user_shutdown(const std::string& tracking_id);
    // A shutdown called off: its server is watched again as usual.
    void clear_user_shutdown(const std::string& tracking_id);

    // Finds the profile of the tracking id and starts its server through the common start path.
    [[nodiscard]] awaitable<Status> restart_crashed_server(std::string tracking_id, std::string profile_name);

    // Every period: registers newly enabled servers and starts each due health check as a task.
    // Runs until the process ends.
    [[nodiscard]] awaitable<void> monitor_loop();
    // One pass of the loop; the checks it starts run on.
    [[nodiscard]] awaitable<void> run_monitor_pass();
    // Ends the loop at its next tick (the application's loop runs for the life of the process).
    void stop() { shared_->stopped = true; }
    // One health check with its response; what the loop starts. Clears the entry's check flag
    // when it ends. `table_seq`: the reading of the process table that gave `pid` (none: now).
    [[nodiscard]] awaitable<void> check_server_health(CrashDetectionSettings settings,
                                                      CrashMonitorEntry entry,
                                                      std::optional<ServerStatus> status,
                                                      std::optional<std::uint32_t> pid,
                                                      std::optional<std::uint64_t> table_seq = std::nullopt);
    // Ends every process of the server (library kill, then taskkill), then verifies.
    [[nodiscard]] awaitable<Status> kill_server_processes(std::string tracking_id, std::string profile_name);
    // Moves the crash-stack file into the logs folder's archived_crashes.
    [[nodiscard]] awaitable<Status> archive_crashstack(std::string install_path, std::string file_name);

    const MarkerManager& marker_manager() const { return marker_manager_; }
    const CrashDetectionOptions& options() const { return shared_->options; }

  private:
    // A server's process as the last pass found it.
    struct LastMatch {
        std::uint32_t pid = 0;
        std::uint64_t start_time = 0;
    };
    // A start of a server that was not watched yet, by profile uuid.
    struct UnwatchedStart {
        std::string tracking_id;
        std::uint32_t pid = 0;
        Instant at;
        std::uint64_t seq = 0;
    };
    // What a pass reads and works in, kept for the next pass: once grown to the watched servers, a
    // pass allocates nothing for its rows, their processes, their records or its lines.
    struct PassBuffers {
        std::vector<database::WatchedCrashSettings> rows;
        std::vector<std::optional<std::uint32_t>> pids;  // each row's game process
        platform::ProcessSnapshot processes;
        // The last pass's matches, read again: their ids, rows and start times.
        std::vector<std::uint32_t> asked_pids;
        std::vector<std::size_t> asked_rows;
        std::vector<std::uint64_t> asked_starts;
        CrashMonitorEntry entry;             // the copy of a row's record the pass decides on
        CrashMonitorEntry::Instant pass_at;  // when the pass began: its checks' time
        // Each row's record as the last pass found it, looked up again only when the row changed.
        std::vector<std::map<std::string, CrashMonitorEntry>::iterator> records;
        std::string line;
    };
    struct Shared {
        mutable std::mutex m;
        // Records are never removed: a pass holds on to the ones of its rows.
        std::map<std::string, CrashMonitorEntry> monitored_servers;
        std::map<std::string, UnwatchedStart> unwatched_starts;
        // Sightings and readings of the process table, in order.
        std::uint64_t readings = 0;
        // By tracking id, in the order of the rows that found them.
        std::vector<std::pair<std::string, LastMatch>> last_matches;
        ipc::AppHandle app;
        CrashDetectionOptions options;
        std::shared_ptr<HeartbeatTracker> own_tracker;  // when none is registered
        std::atomic<bool> stopped{false};
        // Taken by the pass that runs; one that overlaps it works in buffers of its own.
        std::mutex buffers_m;
        PassBuffers buffers;
    };

    void out(std::string_view line) const;
    void err(std::string_view line) const;
    Instant now() const { return shared_->options.clock.steady(); }
    template <class T>
    std::shared_ptr<T> registered() const {
        return shared_->app.state ? shared_->app.state->try_get<T>() : nullptr;
    }
    HeartbeatTracker& tracker() const;
    void finish_check(const std::string& profile_uuid);
    // A new record takes the start made before it was watched, with the list's lock held.
    void adopt_unwatched_start(CrashMonitorEntry& e);
    // mark_server_started on an entry, with the list's lock held.
    void open_grace_period(CrashMonitorEntry& e, Instant t) const;
    // The game process of each row's tracking id into `b.pids`; false when the process table cannot
    // be read (logged).
    bool watched_game_processes(PassBuffers& b);
    // The game process of a row, whose record has this tracking id: a row with a profile has its
    // own, one without finds the id among the others.
    static std::optional<std::uint32_t> row_pid(const PassBuffers& b, std::size_t i,
                                                const std::string& tracking_id);
    // Row `i`'s watch record, registered when new, its sighting renewed from the pass's process
    // table, copied into `b.entry`; the live record, or none when the row has neither a record nor
    // a profile.
    CrashMonitorEntry* watch_row(PassBuffers& b, std::size_t i, std::uint64_t table_seq,
                                 ServerStatusService* status_service);
    // The rest of a pass, once the watched rows and their profiles are read into `b`.
    void check_watched_servers(PassBuffers& b);
    void count_heartbeat_timeouts(CrashMonitorEntry& e, const std::string& name,
                                  std::optional<ServerStatus> status, const HealthSample& sample) const;
    [[nodiscard]] awaitable<void> run_check(CrashDetectionSettings settings, CrashMonitorEntry entry,
                                            std::optional<ServerStatus> status,
                                            std::optional<std::uint32_t> pid, std::uint64_t table_seq);
    [[nodiscard]] awaitable<HealthSample> gather_evidence(const CrashDetectionSettings& settings,
                                                          const CrashMonitorEntry& entry,
                                                          std::optional<std::uint32_t> pid);
    // `earlier`: how many samples of the entry's history came before `sample`; `seen_before`: the
    // entry held a process seen running before this check.
    std::optional<CrashType> decide(const CrashDetectionSettings& settings, const CrashMonitorEntry& entry,
                                    std::size_t earlier, bool seen_before, const HealthSample& sample,
                                    std::optional<ServerStatus> status);
    struct CrashRow;
    // Writes a crash event; one that finds the database busy is kept and written again later.
    [[nodiscard]] awaitable<void> record_crash_event(CrashRow row, std::string what);
    [[nodiscard]] awaitable<void> respond_to_crash(CrashType type, HealthSample sample,
                                                   CrashMonitorEntry entry, CrashDetectionSettings settings,
                                                   std::optional<std::uint32_t> pid);
    // The steps of the crash response.
    void note_crash(CrashType type, const std::string& profile_uuid, std::optional<std::uint32_t> pid,
                    Instant t);
    std::optional<std::int32_t> allowed_restart_attempt(CrashType type, const CrashMonitorEntry& entry,
                                                        const CrashDetectionSettings& settings,
                                                        Instant t) const;
    [[nodiscard]] awaitable<void> send_crash_alert(const std::string& display, const HealthSample& sample,
                                                   const CrashMonitorEntry& entry,
                                                   const CrashDetectionSettings& settings,
                                                   std::optional<std::int32_t> attempt);
    [[nodiscard]] awaitable<void> archive_crash_file(const std::string& install_path,
                                                     const std::string& file_name);
    [[nodiscard]] awaitable<void> kill_before_restart(const CrashMonitorEntry& entry,
                                                      const std::string& display);
    [[nodiscard]] awaitable<void> restart_after_crash(CrashType type, const HealthSample& sample,
                                                      const CrashMonitorEntry& entry,
                                                      const CrashDetectionSettings& settings,
                                                      std::int32_t attempt, const std::string& display);
    [[nodiscard]] awaitable<void> check_offline_restart(HealthSample sample, CrashMonitorEntry entry,
                                                        CrashDetectionSettings settings);
    [[nodiscard]] awaitable<Status> send_webhook(const std::string& url, std::string content,
                                                 std::string title, std::string description,
                                                 std::string event_type) const;
    void note_restart_attempt(const std::string& profile_uuid, std::int32_t window_minutes);

    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    MarkerManager marker_manager_;
};

// Set-up: registers the service and spawns its monitor loop. Its restarts go through the registered
// ServerStarter, the one start path, which marks the start on the service again.
void build_crash_detection_service(SetupContext& ctx);

}  // namespace vam
