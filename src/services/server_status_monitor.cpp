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

void ServerStatusService::monitor_one(const std::string& id, const MarkedProcesses& processes,
                                      std::uint64_t snapshot_seq) {
    // a. The game version shown on the pages, for servers that are up or coming up.
    std::optional<std::string> version_path;
    std::string name;
    {
        std::lock_guard l(statuses_m_);
        auto it = statuses_.find(id);
        if (it == statuses_.end()) return;
        name = it->second.profile_name;
        if ((it->second.status == ServerStatus::Starting || it->second.status == ServerStatus::Online) &&
            it->second.install_path)
            version_path = it->second.install_path;
    }
    if (version_path && read_version) {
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
    }

    // b. A transitional status held too long is overridden by what detection finds.
    bool timed_out = false;
    std::optional<std::uint64_t> cached_start;
    std::optional<std::string> path;
    {
        std::lock_guard l(statuses_m_);
        auto it = statuses_.find(id);
        if (it == statuses_.end()) return;
        const auto& e = it->second;
        if (server_status_notes::is_transitional(e.status)) {
            std::optional<std::uint64_t> changed_at;
            {
                std::lock_guard g(change_times_m_);
                auto c = status_change_times_.find(id);
                if (c != status_change_times_.end()) changed_at = c->second;
            }
            const std::uint64_t t = now();
            if (changed_at && t >= *changed_at && t - *changed_at >= kTransitionalTimeoutSecs) {
                print_line_out("Status timeout detected for " + server_status_notes::who(e) + ": " +
                               server_status_notes::name_of(e.status) + " for " +
                               std::to_string(t - *changed_at) + " seconds");
                timed_out = true;
            }
        }
        // c.
        cached_start = e.process_start_time;
        path = e.install_path;
    }

    // d.
    const DetectedStatus d = detect_status(id, cached_start, path, processes);

    // e.
    std::lock_guard l(statuses_m_);
    auto it = statuses_.find(id);
    if (it == statuses_.end()) return;
    ServerStatusInfo& e = it->second;
    if (written_since(id, snapshot_seq)) return;
    const ServerStatus current = e.status;
    const ServerStatus detected = d.status;
    const std::uint64_t t = now();
    const auto age = grace_age(id, t);
    const bool in_grace = age && *age < kStartingGraceSecs;
    bool held = false;
    {
        std::lock_guard g(holds_m_);
        held = pre_start_holds_.count(id) > 0;
    }

    // f.
    bool apply = false;
    if (timed_out) {
        apply = true;
    } else if (held) {
        apply = detected == ServerStatus::Online && current != ServerStatus::Online;
    } else if (in_grace) {
        if (detected == ServerStatus::Online) {
            print_line_out("Grace period: Allowing transition to Online for " + server_status_notes::who(e));
            apply = current != ServerStatus::Online;
        } else {
            print_line_out("Grace period active for " + server_status_notes::who(e) +
                           ": Ignoring detected status " + server_status_notes::name_of(detected) +
                           ", keeping current status");
        }
    } else if (server_status_notes::is_transitional(current)) {
        apply = false;
    } else if (current == ServerStatus::Stopping) {
        apply = detected == ServerStatus::Offline;
    } else {
        apply = detected != current;
    }
    if (!apply) return;

    // g.
    e.status = detected;
    e.last_updated = t;
    note_write(id);
    e.process_start_time = d.process_start_time;
    e.pid = d.pid;
    {
        std::lock_guard g(change_times_m_);
        status_change_times_[id] = t;
    }
    emit_change(e, current, detected, "Failed to emit server status event: ");
    if (detected == ServerStatus::Online && current == ServerStatus::Starting) {
        spawn_startup_trigger(id, "monitor");
    } else {
        if (detected == ServerStatus::Offline && current == ServerStatus::Verifying) {
            print_line_out("Skipping offline alert for " + e.profile_name +
                           " - server finished verification normally");
            return;
        }
    }

    // i.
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
        return;
    }
    enqueue_alert(e, detected, t);
}

}  // namespace vam
