// One health check of one watched server: the evidence (process, log activity, a fresh crash-stack
// file, a requested exit in the log, the plugin heartbeat, a garbage collection that excuses a
// timeout), the sample stored in the watch record, and the decision that hands over to the crash
// response or to the offline-restart check.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "services/crash_detection_service.hpp"
#include "utils/shootergame_log_reader.hpp"

namespace vam {

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kLogActiveSecs = 60;
constexpr std::int64_t kFreshCrashstackSecs = 300;
constexpr std::size_t kGracefulTailLines = 16;
constexpr std::size_t kGcTailLines = 32;
// The tail read for those lines; game log lines are short, so this holds far more than 32 of them.
constexpr std::uint64_t kTailKib = 64;
constexpr std::uint32_t kHungTimeouts = 5;
// A shutdown mark whose server still runs this long after it is stale: the shutdown did not happen.
constexpr std::int64_t kUserShutdownMarkSecs = 600;

const char* bool_text(bool b) {
    return b ? "true" : "false";
}

fs::path logs_folder(const std::string& install_path) {
    return fs::path(install_path) / "ShooterGame" / "Saved" / "Logs";
}

// Whole seconds from the file's last change to `now`; none when it cannot be read.
std::optional<std::int64_t> file_age_secs(const fs::path& p, std::chrono::system_clock::time_point now) {
    std::error_code ec;
    if (!fs::exists(p, ec) || ec) return std::nullopt;
    auto t = fs::last_write_time(p, ec);
    if (ec) return std::nullopt;
    return std::chrono::duration_cast<std::chrono::seconds>(now - std::chrono::file_clock::to_sys(t)).count();
}

bool log_is_active(const std::string& install_path, std::chrono::system_clock::time_point now) {
    auto age = file_age_secs(logs_folder(install_path) / "ShooterGame.log", now);
    return age && *age >= 0 && *age < kLogActiveSecs;
}

struct CrashstackSearch {
    std::optional<std::string> file;  // the greatest regular crash-stack file, when fresh
    // Entries with the extension that are no regular file (a FIFO, a device, a link): never opened
    // and never the crash's file, only named to the operator.
    std::vector<std::string> passed_over;
};

CrashstackSearch find_recent_crashstack(const std::string& install_path,
                                        std::chrono::system_clock::time_point now) {
    std::error_code ec;
    CrashstackSearch found;
    std::vector<std::string> names;
    const auto folder = logs_folder(install_path);
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() != ".crashstack") continue;
        std::error_code tec;
        const auto kind = it->symlink_status(tec);
        if (tec) continue;
        auto& list = fs::is_regular_file(kind) ? names : found.passed_over;
        list.push_back(it->path().filename().string());
    }
    std::sort(found.passed_over.begin(), found.passed_over.end());
    if (ec || names.empty()) return found;
    // Only the greatest name is looked at.
    const auto& newest = *std::max_element(names.begin(), names.end());
    auto age = file_age_secs(folder / newest, now);
    if (age && *age >= 0 && *age < kFreshCrashstackSecs) found.file = newest;
    return found;
}

// The last `n` lines of a bounded tail; none when the log cannot be read.
std::optional<std::string> log_tail_lines(const std::string& install_path, std::size_t n) {
    auto tail = utils::read_shootergame_log_tail(install_path, kTailKib);
    if (!tail.ok()) return std::nullopt;
    std::string_view t = *tail;
    if (!t.empty() && t.back() == '\n') t.remove_suffix(1);
    std::size_t start = t.size(), lines = 0;
    while (start > 0) {
        auto nl = t.rfind('\n', start - 1);
        if (nl == std::string_view::npos) {
            start = 0;
            break;
        }
        if (++lines == n) {
            start = nl + 1;
            break;
        }
        start = nl;
    }
    return std::string(t.substr(start));
}

// Our own work that ends the server's process on purpose, by the markers that it sets; the stops
// and restarts mark the shutdown on the watch record itself.
std::optional<std::string_view> work_under_way(const MarkerManager& markers, const std::string& uuid) {
    if (MarkerManager::is_marked(markers.wipe_active, uuid)) return "a wipe";
    if (MarkerManager::is_marked(markers.auto_update_active, uuid)) return "an update";
    return std::nullopt;
}

PluginHealth to_plugin_health(const HeartbeatOutcome& o, std::string* error_text) {
    PluginHealth h;
    if (std::holds_alternative<heartbeat::Healthy>(o))
        h.kind = PluginHealth::Kind::Healthy;
    else if (auto* s = std::get_if<heartbeat::HealthyAfterStall>(&o)) {
        h.kind = PluginHealth::Kind::HealthyPostGC;
        h.gc_duration_ms = s->duration_ms;
    } else if (std::holds_alternative<heartbeat::Frozen>(o))
        h.kind = PluginHealth::Kind::Timeout;
    else if (std::holds_alternative<heartbeat::PipeUnavailable>(o))
        h.kind = PluginHealth::Kind::NotAvailable;
    else if (std::holds_alternative<heartbeat::InFlight>(o))
        h.kind = PluginHealth::Kind::Latched;
    else if (std::holds_alternative<heartbeat::StillStarting>(o))
        h.kind = PluginHealth::Kind::Starting;
    else if (auto* f = std::get_if<heartbeat::Failed>(&o)) {
        h.kind = PluginHealth::Kind::Error;
        *error_text = f->text;
    }
    return h;
}

}  // namespace

awaitable<HealthSample> CrashDetectionService::gather_evidence(const CrashDetectionSettings& settings,
                                                               const CrashMonitorEntry& entry,
                                                               std::optional<std::uint32_t> pid) {
    const auto& o = shared_->options;
    const auto wall = o.clock();
    HealthSample s;
    s.process_running = pid.has_value();
    s.rcon_responsive = true;
    struct Files {
        bool log_active;
        CrashstackSearch crashstack;
        bool graceful;
    };
    auto files = co_await blocking([install = entry.install_path, wall] {
        Files f;
        f.log_active = log_is_active(install, wall);
        f.crashstack = find_recent_crashstack(install, wall);
        auto tail = log_tail_lines(install, kGracefulTailLines);
        f.graceful = tail && tail->find("Closing by request") != std::string::npos;
        return f;
    });
    s.log_active = files.log_active;
    s.crashstack_file = files.crashstack.file;
    s.graceful_exit = files.graceful;

    const std::string& name = entry.profile_name;
    for (const auto& odd : files.crashstack.passed_over)
        out("[CRASH DETECTION] Passing over crash-stack entry " + odd + " of " + name +
            ": not a regular file");
    const std::string head = "[CRASH DETECTION] " + name + " - Process: " + bool_text(s.process_running) +
                             ", RCON: " + bool_text(s.rcon_responsive) + ", Log: " + bool_text(s.log_active) +
                             ", Crashstack: " + bool_text(s.crashstack_file.has_value()) +
                             ", Graceful: " + bool_text(s.graceful_exit) + ", Plugin: ";
    if (pid && settings.detect_hung) {
        HeartbeatOutcome outcome;
        if (o.heartbeat)
            outcome = co_await o.heartbeat(entry.install_path, entry.profile_uuid, o.heartbeat_timeout);
        else
            outcome = co_await bridge_heartbeat(tracker(), entry.install_path, entry.profile_uuid,
                                                o.heartbeat_timeout);
        std::string error_text;
        s.plugin_health = to_plugin_health(outcome, &error_text);
        switch (s.plugin_health.kind) {
            case PluginHealth::Kind::HealthyPostGC:
                out("[CRASH DETECTION] Plugin heartbeat healthy after game-thread stall (" +
                    std::to_string(s.plugin_health.gc_duration_ms) + "ms GC/loading)");
                break;
            case PluginHealth::Kind::Error:
                out("[CRASH DETECTION] Plugin heartbeat error: " + error_text);
                break;
            case PluginHealth::Kind::Timeout: {
                auto tail = co_await blocking(
                    [install = entry.install_path] { return log_tail_lines(install, kGcTailLines); });
                if (tail)
                    if (auto gc = find_recent_gc_line(*tail, o.clock())) {
                        out("[CRASH DETECTION] Recent GC detected in log (" + std::to_string(gc->age_secs) +
                            "s ago): " + gc->line);
                        s.gc_in_log = true;
                    }
                break;
            }
            default:
                break;
        }
        out(head + plugin_health_name(s.plugin_health) + ", GC in log: " + bool_text(s.gc_in_log));
    } else {
        end_heartbeat_tracking(tracker(), entry.profile_uuid);
        s.plugin_health.kind = PluginHealth::Kind::NotAvailable;
        s.gc_in_log = false;
        out(head + "Skipped (" + (pid ? "hung detection disabled" : "process not running") + ")");
    }
    s.sampled_at = now();
    co_return s;
}

// The heartbeat timeouts in a row, which decide a hang: a healthy or starting server starts them
// again, a timeout explained by a game-thread stall in the log leaves them as they are.
void CrashDetectionService::count_heartbeat_timeouts(CrashMonitorEntry& e, const std::string& name,
                                                     std::optional<ServerStatus> status,
                                                     const HealthSample& sample) const {
    auto& n = e.heartbeat_timeouts;
    const auto was = std::to_string(n);
    if (status == ServerStatus::Starting) {
        if (n != 0)
            out("[CRASH DETECTION] " + name +
                " is still starting, resetting heartbeat timeout counter from " + was);
        n = 0;
    } else {
        switch (sample.plugin_health.kind) {
            case PluginHealth::Kind::Healthy:
                if (n != 0)
                    out("[CRASH DETECTION] " + name +
                        " - Heartbeat healthy, resetting timeout counter from " + was);
                n = 0;
                break;
            case PluginHealth::Kind::HealthyPostGC:
                if (n != 0)
                    out("[CRASH DETECTION] " + name + " - Heartbeat healthy after GC/stall (" +
                        std::to_string(sample.plugin_health.gc_duration_ms) +
                        "ms), resetting timeout counter from " + was);
                n = 0;
                break;
            case PluginHealth::Kind::Timeout:
                if (sample.gc_in_log) {
                    out("[CRASH DETECTION] " + name +
                        " - Heartbeat timeout suppressed (GC detected in ShooterGame.log), counter "
                        "stays at " +
                        was);
                } else {
                    ++n;
                    out("[CRASH DETECTION] " + name + " - Heartbeat timeout #" + std::to_string(n) +
                        " (need 5 to confirm hung)");
                }
                break;
            case PluginHealth::Kind::NotAvailable:
                if (n != 0)
                    out("[CRASH DETECTION] " + name +
                        " - Plugin not available, preserving timeout counter at " + was);
                break;
            case PluginHealth::Kind::Starting:
                n = 0;
                break;
            default:
                break;
        }
    }
}

awaitable<void> CrashDetectionService::run_check(CrashDetectionSettings settings, CrashMonitorEntry entry,
                                                 std::optional<ServerStatus> status,
                                                 std::optional<std::uint32_t> pid, std::uint64_t table_seq) {
    const std::string name = entry.profile_name;
    out("[CRASH DETECTION] Checking health for server: " + name);
    HealthSample sample = co_await gather_evidence(settings, entry, pid);

    // The samples before this one: the history holds this one last once it was stored.
    std::size_t earlier = entry.health_history.size();
    // Only a sighting older than the table that gave `pid` is judged by it.
    bool seen_before = entry.seen_pid && entry.seen_seq < table_seq;
    {
        const auto t = now();
        std::lock_guard l(shared_->m);
        auto it = shared_->monitored_servers.find(entry.profile_uuid);
        if (it != shared_->monitored_servers.end()) {
            auto& e = it->second;
            const bool had_history = !e.health_history.empty();
            e.health_history.push_back(sample);
            count_heartbeat_timeouts(e, name, status, sample);
            if (had_history && pid && (!e.last_pid || *e.last_pid != *pid) && e.user_shutdown_at) {
                out("[CRASH DETECTION] " + name +
                    " has a new process PID, clearing user-initiated shutdown flag");
                e.user_shutdown_at.reset();
            }
            // A shutdown that never came: the mark must not keep a running server unwatched for good.
            if (pid && e.user_shutdown_at &&
                std::chrono::duration_cast<std::chrono::seconds>(t - *e.user_shutdown_at).count() >=
                    kUserShutdownMarkSecs) {
                out("[CRASH DETECTION] " + name +
                    " is still running 10 minutes after the user-initiated shutdown mark, clearing it");
                e.user_shutdown_at.reset();
            }
            e.last_pid = pid;
            // A process found gone is judged by this check once, whatever it decides.
            seen_before = e.seen_pid && e.seen_seq < table_seq;
            if (e.seen_seq < table_seq) {
                e.seen_pid = pid;
                e.seen_seq = table_seq;
            }
            while (e.health_history.size() > CrashMonitorEntry::kMaxHealthSamples)
                e.health_history.erase(e.health_history.begin());
            entry = e;
            earlier = entry.health_history.size() - 1;
        }
    }

    if (auto added = marker_manager_.add_health_sample(entry.profile_uuid); !added.ok())
        err("Failed to add health sample marker: " + added.error());

    out("[CRASH DETECTION] Evaluating crash state for " + name);
    auto type = decide(settings, entry, earlier, seen_before, sample, status);
    if (type)
        co_await respond_to_crash(*type, std::move(sample), std::move(entry), std::move(settings), pid);
    else
        co_await check_offline_restart(std::move(sample), std::move(entry), std::move(settings));
}

std::optional<CrashType> CrashDetectionService::decide(const CrashDetectionSettings& settings,
                                                       const CrashMonitorEntry& entry, std::size_t earlier,
                                                       bool seen_before, const HealthSample& s0,
                                                       std::optional<ServerStatus> status) {
    const auto& h = entry.health_history;
    const HealthSample* s1 = earlier >= 1 ? &h[earlier - 1] : nullptr;
    // The previous check, or this manager's own launch, the status service or a pass, saw the
    // process: this check is the first to find it gone. A start clears the history, so a process
    // that dies before the first check after its start is known only by the sighting.
    const bool seen_then_gone = !s0.process_running && ((s1 && s1->process_running) || seen_before);
    const std::string& name = entry.profile_name;

    if (settings.detect_terminated) {
        if (s0.process_running) {
            if (s0.crashstack_file &&
                !(s0.log_active && s0.plugin_health.kind != PluginHealth::Kind::Timeout))
                return CrashType::TerminatedWithCrashstack;
        } else {
            if (s0.graceful_exit) return std::nullopt;
            if (entry.user_shutdown_at) {
                out("[CRASH DETECTION] Process gone but user initiated shutdown - NOT a crash");
                return std::nullopt;
            }
            if (const auto work = work_under_way(marker_manager_, entry.profile_uuid)) {
                out("[CRASH DETECTION] Process gone during " + std::string(*work) + " of " + name +
                    " - NOT a crash");
                return std::nullopt;
            }
            if (s0.crashstack_file) return CrashType::TerminatedWithCrashstack;
            // A kill or an out-of-memory end leaves a log written a moment ago, so the log's age
            // tells nothing here: a process seen and gone with none of our work under way ended
            // on its own.
            if (seen_then_gone) return CrashType::Terminated;
        }
    }
    if (!settings.detect_hung) return std::nullopt;
    auto plugin_note = [&] {
        if (s0.plugin_health.kind == PluginHealth::Kind::NotAvailable)
            out("[CRASH DETECTION] Hung detection enabled but plugin not available for " + name +
                " - hung detection will not work without the plugin");
    };
    if (status == ServerStatus::Starting) {
        out("[CRASH DETECTION] Skipping hung detection for " + name + " - server is still starting");
        plugin_note();
        return std::nullopt;
    }
    if (entry.user_shutdown_at) {
        out("[CRASH DETECTION] Skipping hung detection for " + name +
            " - user initiated shutdown in progress");
        plugin_note();
        return std::nullopt;
    }
    if (s0.process_running && entry.heartbeat_timeouts >= kHungTimeouts) {
        out("[CRASH DETECTION] " + std::to_string(entry.heartbeat_timeouts) +
            " consecutive plugin heartbeat timeouts - DEFINITIVE hung detection");
        return CrashType::Hung;
    }
    plugin_note();
    return std::nullopt;
}

}  // namespace vam
