// The status service's loop: one process table per pass, and for each registered server the
// version shown on the pages, the time limits of the transitional states, the grace of a start and
// the alerts of a change.
#include "ipc/event_list.hpp"
#include "ipc/events.hpp"
#include "services/server_status_notes.hpp"
#include "services/server_status_service.hpp"
#include "utils/console.hpp"

namespace vam {

awaitable<void> ServerStatusService::run_monitor_loop() {
    auto self = shared_from_this();
    auto ticket = generation_.start();
    // Ticks count from the start: a long pass is followed by the passes that fell due.
    co_await run_periodically(
        PeriodicSchedule{period, MissedTicks::CatchUp},
        [self, ticket] { return !self->stopped_ && ticket.current(); }, [self] { self->run_monitor_pass(); });
}

void ServerStatusService::run_monitor_pass() {
    std::vector<std::string> ids;
    std::uint64_t seq = 0;
    {
        std::lock_guard l(statuses_m_);
        ids.reserve(statuses_.size());
        for (const auto& [id, e] : statuses_) ids.push_back(id);
        seq = write_seq_;
    }
    const auto snapshot = take_snapshot();
    const MarkedProcesses processes(snapshot);
    for (const auto& id : ids) monitor_one(id, processes, seq);
}

void ServerStatusService::note_write(const std::string& id) {
    written_at_[id] = ++write_seq_;
}

bool ServerStatusService::written_since(const std::string& id, std::uint64_t seq) const {
    auto w = written_at_.find(id);
    return w != written_at_.end() && w->second > seq;
}

// The game version shown on the pages, for servers that are up or coming up; false when the server
// is no longer registered.
bool ServerStatusService::refresh_version(const std::string& id) {
    std::optional<std::string> version_path;
    std::string name;
    {
        std::lock_guard l(statuses_m_);
        auto it = statuses_.find(id);
        if (it == statuses_.end()) return false;
        name = it->second.profile_name;
        if ((it->second.status == ServerStatus::Starting || it->second.status == ServerStatus::Online) &&
            it->second.install_path)
            version_path = it->second.install_path;
    }
    if (!version_path || !read_version) return true;
    auto version = read_version(*version_path);
    bool changed = false;
    {
        std::lock_guard l(version_m_);
        auto& cached = version_cache_[id];
        changed = cached != version;
        cached = version;
    }
    if (changed) {
        auto pushed = ipc::emit::server_version_updated(app_, ServerVersionEvent{id, name, version});
        if (!pushed.ok()) print_line_err("Failed to emit server version event: " + pushed.error());
    }
    return true;
}

// A transitional status held too long is overridden by what detection finds.
bool ServerStatusService::transition_timed_out(const std::string& id, const ServerStatusInfo& e) const {
    if (!server_status_notes::is_transitional(e.status)) return false;
    std::optional<std::uint64_t> changed_at;
    {
        std::lock_guard g(change_times_m_);
        auto c = status_change_times_.find(id);
        if (c != status_change_times_.end()) changed_at = c->second;
    }
    const std::uint64_t t = now();
    if (!changed_at || t < *changed_at || t - *changed_at < kTransitionalTimeoutSecs) return false;
    print_line_out("Status timeout detected for " + server_status_notes::who(e) + ": " +
                   server_status_notes::name_of(e.status) + " for " + std::to_string(t - *changed_at) +
                   " seconds");
    return true;
}

// What the detection of a server starts from; none when it is no longer registered.
std::optional<ServerStatusService::PassInputs> ServerStatusService::pass_inputs(const std::string& id) const {
    std::lock_guard l(statuses_m_);
    auto it = statuses_.find(id);
    if (it == statuses_.end()) return std::nullopt;
    const ServerStatusInfo& e = it->second;
    return PassInputs{transition_timed_out(id, e), e.process_start_time, e.install_path};
}

// Whether the pass writes what detection found over the entry's status: a timed-out transition
// always; under a pre-start hold or a start's grace only a server come Online; a transitional
// status never; Stopping only for Offline; any other status when the two differ.
bool ServerStatusService::detection_applies(const std::string& id, const ServerStatusInfo& e,
                                            ServerStatus detected, bool timed_out, std::uint64_t t) const {
    const ServerStatus current = e.status;
    const bool in_grace = within_start_grace(id, t);
    bool held = false;
    {
        std::lock_guard g(holds_m_);
        held = pre_start_holds_.count(id) > 0;
    }
    if (timed_out) return true;
    if (held) return detected == ServerStatus::Online && current != ServerStatus::Online;
    if (in_grace) {
        if (detected == ServerStatus::Online) {
            print_line_out("Grace period: Allowing transition to Online for " + server_status_notes::who(e));
            return current != ServerStatus::Online;
        }
        print_line_out("Grace period active for " + server_status_notes::who(e) +
                       ": Ignoring detected status " + server_status_notes::name_of(detected) +
                       ", keeping current status");
        return false;
    }
    if (server_status_notes::is_transitional(current)) return false;
    if (current == ServerStatus::Stopping) return detected == ServerStatus::Offline;
    return detected != current;
}

// The detected status is written with its process and pushed to the pages; a start that finished
// runs its start-up commands.
void ServerStatusService::apply_detected(const std::string& id, ServerStatusInfo& e, const DetectedStatus& d,
                                         ServerStatus current, std::uint64_t t) {
    e.status = d.status;
    e.last_updated = t;
    note_write(id);
    e.process_start_time = d.process_start_time;
    e.pid = d.pid;
    {
        std::lock_guard g(change_times_m_);
        status_change_times_[id] = t;
    }
    emit_change(e, current, d.status, "Failed to emit server status event: ");
    if (d.status == ServerStatus::Online && current == ServerStatus::Starting)
        spawn_startup_trigger(id, "monitor");
}

// No alert for a verification that ended as it should, nor for a server registered moments ago
// (its first detection).
bool ServerStatusService::detected_alert_due(const std::string& id, const ServerStatusInfo& e,
                                             ServerStatus current, ServerStatus detected,
                                             std::uint64_t t) const {
    if (detected == ServerStatus::Offline && current == ServerStatus::Verifying) {
        print_line_out("Skipping offline alert for " + e.profile_name +
                       " - server finished verification normally");
        return false;
    }
    std::optional<std::uint64_t> registered_at;
    {
        std::lock_guard g(registration_m_);
        auto r = registration_times_.find(id);
        if (r != registration_times_.end()) registered_at = r->second;
    }
    if (registered_at && (t < *registered_at || t - *registered_at <= kRegistrationQuietSecs)) {
        if (current != ServerStatus::Verifying)
            print_line_out("Skipping alert for " + e.profile_name +
                           " - server was recently registered (startup detection)");
        return false;
    }
    return true;
}

void ServerStatusService::monitor_one(const std::string& id, const MarkedProcesses& processes,
                                      std::uint64_t snapshot_seq) {
    if (!refresh_version(id)) return;
    const std::optional<PassInputs> inputs = pass_inputs(id);
    if (!inputs) return;
    const DetectedStatus d = detect_status(id, inputs->process_start_time, inputs->install_path, processes);

    // The rules judge the entry as it is now, under the lock its write takes.
    std::lock_guard l(statuses_m_);
    auto it = statuses_.find(id);
    if (it == statuses_.end() || written_since(id, snapshot_seq)) return;
    ServerStatusInfo& e = it->second;
    const ServerStatus current = e.status;
    const std::uint64_t t = now();
    if (!detection_applies(id, e, d.status, inputs->timed_out, t)) return;
    apply_detected(id, e, d, current, t);
    if (detected_alert_due(id, e, current, d.status, t)) enqueue_alert(e, d.status, t);
}

}  // namespace vam
