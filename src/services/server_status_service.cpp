/*
 * Keeps one status entry per registered server and carries every change through its consequences:
 * page event, marker timestamp, start grace, version cache, resource sampling, alert and start-up
 * commands. Explicit changes come through update_status, while detection writes its findings after
 * registration, on refresh and in the monitor loop. statuses_m_ guards the entries and the write
 * counter; code that needs a smaller mutex as well takes it inside statuses_m_, not the other way
 * round. Slow work is spawned as coroutines that hold the service by shared_ptr, so the service
 * must itself be owned by one.
 */
#include "services/server_status_service.hpp"

#include <ctime>

#include "database/db_conn.hpp"
#include "database/profiles.hpp"
#include "ipc/event_list.hpp"
#include "ipc/events.hpp"
#include "logging/log.hpp"
#include "services/local_bridge_client.hpp"
#include "services/profile_services.hpp"
#include "services/server_control.hpp"
#include "services/server_resource_monitor.hpp"
#include "services/server_status_notes.hpp"
#include "utils/console.hpp"
#include "utils/install_paths.hpp"

namespace vam {

// Fills the replaceable hooks (startup_check, plugin_ready, resource_monitor, read_version) with
// their working defaults. They are plain callables, so detection and the monitor loop reach files,
// the plugin and the resource monitor only through them.
ServerStatusService::ServerStatusService(ipc::AppHandle app, MarkerManager markers,
                                         std::shared_ptr<AlertSink> alerts)
    : app_(std::move(app)), markers_(std::move(markers)), alerts_(std::move(alerts)) {
    startup_check = [](const std::string& folder) { return utils::is_startup_complete(folder); };
    // A plugin that is configured but not answering must not hold up the whole pass for long.
    plugin_ready = [](const std::string& folder) -> std::optional<bool> {
        auto endpoint = bridge_endpoint_from_config(folder);
        // Three answers are kept apart: none when no endpoint is configured or the request fails,
        // false when the plugin replies without a ready flag or with a false one, true only when
        // it says so.
        if (!endpoint) return std::nullopt;
        auto reply = bridge_request(*endpoint, "status", std::nullopt, std::chrono::milliseconds(3000));
        if (!reply.ok()) return std::nullopt;
        return reply->server_ready.value_or(false);
    };
    // Looked up at each use: the monitor is a service of its own, and a run without one has nothing to add.
    std::weak_ptr<AppState> state = app_.state;
    // The closure holds the state weakly, so this service does not prolong the state's life; once
    // the state is gone the call does nothing.
    resource_monitor.add = [state](const std::string& id, const std::string& name) {
        auto registry = state.lock();
        if (auto monitor = registry ? registry->try_get<ServerResourceMonitor>() : nullptr)
            add_server_to_resource_monitor(*monitor, id, name);
    };
    resource_monitor.remove = [state](const std::string& id) {
        auto registry = state.lock();
        if (auto monitor = registry ? registry->try_get<ServerResourceMonitor>() : nullptr)
            remove_server_from_resource_monitor(*monitor, id);
    };
    // Asked of every server that is up on every pass: its game folder is looked up once, not listed
    // each time, and an unchanged log is not read again.
    read_version = [versions = std::make_shared<utils::InstallVersionCache>()](const std::string& install) {
        // The cache sits behind a shared_ptr so that copies of this callable share one cache. A
        // wait asked for by read blocks the calling thread, which during a monitor pass is the
        // pass itself.
        return versions->read(install, [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); });
    };
}

// A clock before the epoch counts as 0. Cast directly, -1 would become 18446744073709551615 and
// every age computed from it would be meaningless.
std::uint64_t ServerStatusService::now() const {
    const auto s = clock.unix_seconds();
    return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

// None means not registered, which is different from a registered server that is Offline.
std::optional<ServerStatus> ServerStatusService::get_status(const std::string& id) const {
    std::lock_guard l(statuses_m_);
    auto it = statuses_.find(id);
    if (it == statuses_.end()) return std::nullopt;
    return it->second.status;
}

// The pid is given only for Starting and Online. update_status leaves the entry's pid in place
// when it writes Stopping, so the status check here is what keeps that pid from being reported as
// a running server's.
std::optional<std::uint32_t> ServerStatusService::running_pid(const std::string& id) const {
    std::lock_guard l(statuses_m_);
    auto it = statuses_.find(id);
    if (it == statuses_.end()) return std::nullopt;
    const auto status = it->second.status;
    if (status != ServerStatus::Starting && status != ServerStatus::Online) return std::nullopt;
    return it->second.pid;
}

std::optional<std::string> ServerStatusService::server_version(const std::string& tracking_id) const {
    std::lock_guard l(version_m_);
    auto it = version_cache_.find(tracking_id);
    if (it == version_cache_.end()) return std::nullopt;
    return it->second;
}

// Returns a copy made under the lock, so callers can walk it freely, but it does not follow later
// changes.
std::map<std::string, ServerStatusInfo> ServerStatusService::get_all_statuses() const {
    std::lock_guard l(statuses_m_);
    return statuses_;
}

// The counter rises with each status write, registration and removal, so two equal readings mean
// none of these happened in between. It can also rise without a visible change, as when a known
// server is registered again.
std::uint64_t ServerStatusService::status_generation() const {
    std::lock_guard l(statuses_m_);
    return write_seq_;
}

ServerStatusLookup ServerStatusService::lookup() {
    // Held weakly, so whoever keeps the lookup does not keep the service alive; after the service
    // is gone each id reads as not registered.
    std::weak_ptr<ServerStatusService> weak = weak_from_this();
    return [weak](const std::string& id) -> std::optional<ServerStatus> {
        auto self = weak.lock();
        return self ? self->get_status(id) : std::nullopt;
    };
}

std::optional<std::uint64_t> ServerStatusService::grace_age(const std::string& id, std::uint64_t now) const {
    std::lock_guard l(grace_m_);
    auto it = starting_grace_.find(id);
    if (it == starting_grace_.end()) return std::nullopt;
    // If the clock was set back to before the start, the age is 0 rather than a wrapped huge
    // number, so the grace still holds.
    return now >= it->second ? now - it->second : 0;
}

bool ServerStatusService::within_start_grace(const std::string& id, std::uint64_t t) const {
    const auto age = grace_age(id, t);
    // The limit itself is outside: an age equal to kStartingGraceSecs no longer counts as grace.
    // Without a recorded start there is no grace at all.
    return age && *age < kStartingGraceSecs;
}

// Called with statuses_m_ held, after the entry has been written. A failed push is only printed;
// the new status stands.
void ServerStatusService::emit_change(const ServerStatusInfo& e, ServerStatus old_status,
                                      ServerStatus new_status, const char* failure_prefix) const {
    auto pushed = ipc::emit::server_status_changed(
        app_, ServerStatusEvent{e.tracking_id, old_status, new_status, e.profile_name});
    if (!pushed.ok()) print_line_err(failure_prefix + pushed.error());
}

void ServerStatusService::enqueue_alert(const ServerStatusInfo& e, ServerStatus kind, std::uint64_t) const {
    // Without a sink, alerts are dropped silently. The kind passed on is the status the server has
    // arrived at.
    if (!alerts_) return;
    alerts_->enqueue(QueuedAlert{e.tracking_id, e.profile_name, kind, 1});
}

// The new status with its time, the change's time, the marker's timestamp, and the start's grace
// (begun by Starting, ended by any other status).
void ServerStatusService::write_status(const std::string& id, ServerStatusInfo& e, ServerStatus next,
                                       std::uint64_t t) {
    e.status = next;
    e.last_updated = t;
    // Numbers this write so that a detection begun earlier gives way to it. If a monitor pass
    // noted 41 before its process table and this write becomes 42, written_since(id, 41) is true
    // and the pass leaves the entry alone.
    note_write(id);
    {
        std::lock_guard g(change_times_m_);
        // transition_timed_out measures from this time how long a transitional status has been
        // held.
        status_change_times_[id] = t;
    }
    // The marker is secondary to the entry: if it cannot be written the change goes on, with only
    // a printed error.
    if (auto marked = markers_.set_status_timestamp(id, static_cast<std::int64_t>(t)); !marked.ok())
        print_line_err("Failed to update server status timestamp marker: " + marked.error());
    if (next == ServerStatus::Starting) {
        {
            std::lock_guard g(grace_m_);
            starting_grace_[id] = t;
        }
        print_line_out("Starting grace period activated for " + server_status_notes::who(e));
    } else {
        std::lock_guard g(grace_m_);
        // After this, within_start_grace answers false for the server, so a caller that needs to
        // know whether the grace was running must ask before calling write_status.
        starting_grace_.erase(id);
    }
}

// A server that is down or about to change its files shows no version; the pages are told once.
void ServerStatusService::clear_version_when_down(const std::string& id, const ServerStatusInfo& e,
                                                  ServerStatus next) {
    // Other statuses keep the cached version. Starting drops it too, and the next monitor pass
    // reads it afresh, since refresh_version covers Starting as well as Online.
    if (next != ServerStatus::Offline && next != ServerStatus::Starting && next != ServerStatus::Stopping &&
        next != ServerStatus::Updating)
        return;
    bool removed = false;
    {
        std::lock_guard g(version_m_);
        // The erase count tells whether there was an entry to drop. In Stopping -> Offline the
        // first step already removed it, so the second sends no event.
        removed = version_cache_.erase(id) > 0;
    }
    if (!removed) return;
    auto pushed = ipc::emit::server_version_updated(app_, ServerVersionEvent{id, e.profile_name, {}});
    if (!pushed.ok()) print_line_err("Failed to emit version cleared event: " + pushed.error());
}

// A server that is up or coming up is sampled (after a short delay), one that left those states is
// no longer.
void ServerStatusService::update_resource_monitoring(const std::string& id, const ServerStatusInfo& e,
                                                     ServerStatus old, ServerStatus next) {
    if (next == ServerStatus::Starting || next == ServerStatus::Online || next == ServerStatus::Stopping ||
        next == ServerStatus::Updating) {
        // The shared_ptr keeps the service alive through the delay, and id and name are copied
        // because the entry behind e may change or vanish once the caller releases statuses_m_.
        auto self = shared_from_this();
        spawn(
            [self, id, name = e.profile_name]() -> awaitable<void> {
                co_await sleep_for(self->resource_add_delay);
                if (self->resource_monitor.add) self->resource_monitor.add(id, name);
                print_line_out("Successfully added server to resource monitoring: " + id);
            },
            "resource monitoring add");
    } else if (old == ServerStatus::Starting || old == ServerStatus::Online ||
               old == ServerStatus::Updating) {
        // Reached for instance by Online -> Verifying: the old status was sampled and the new one
        // is not.
        print_line_out("Server went to unmonitored state (" + server_status_notes::name_of(next) +
                       "), removing from resource monitoring: " + server_status_notes::who(e));
        auto self = shared_from_this();
        spawn(
            [self, id]() -> awaitable<void> {
                if (self->resource_monitor.remove) self->resource_monitor.remove(id);
                co_return;
            },
            "resource monitoring removal");
    } else {
        print_line_out("No resource monitoring changes needed for status transition: " +
                       server_status_notes::name_of(old) + " -> " + server_status_notes::name_of(next));
    }
}

// The change's alert, except for an Offline within a start's grace (a restart) or at the end of a
// verification.
void ServerStatusService::alert_change(const ServerStatusInfo& e, ServerStatus old, ServerStatus next,
                                       bool in_grace, std::uint64_t t) const {
    // The caller sets in_grace only for Starting -> Offline, so this branch does not swallow other
    // alerts.
    if (in_grace) {
        print_line_out("Skipping offline alert for " + e.profile_name +
                       " - server is in Starting grace period (restart in progress)");
    } else if (next == ServerStatus::Offline && old == ServerStatus::Verifying) {
        print_line_out("Skipping offline alert for " + e.profile_name +
                       " - server finished verification normally");
    } else {
        enqueue_alert(e, next, t);
    }
}

// Takes the lock and leaves the work to update_status_held. Code that already holds statuses_m_,
// such as refresh_status, calls that one directly.
Status ServerStatusService::update_status(const std::string& id, ServerStatus next) {
    std::lock_guard l(statuses_m_);
    return update_status_held(id, next);
}

// The caller must hold statuses_m_ throughout, so that the old status read here is still the one
// being replaced at the write. An unregistered id is an error; a change that is ignored counts as
// success.
Status ServerStatusService::update_status_held(const std::string& id, ServerStatus next) {
    auto it = statuses_.find(id);
    if (it == statuses_.end()) return err("Server with tracking ID " + id + " not registered");
    ServerStatusInfo& e = it->second;
    const ServerStatus old = e.status;
    // A server already down has nothing to stop, and no process whose end would later move it out
    // of Stopping.
    if (old == ServerStatus::Offline && next == ServerStatus::Stopping) {
        print_line_out("Ignoring transition Offline -> Stopping for " + server_status_notes::who(e));
        return {};
    }
    // Repeating a status writes nothing, so its times keep running from the first change: Starting
    // set at 1000 and again at 1050 still has its grace counted from 1000.
    if (old == next) return {};
    print_line_out("Server status change: " + server_status_notes::who(e) + " " +
                   server_status_notes::name_of(old) + " -> " + server_status_notes::name_of(next));
    // One reading serves the whole change, so the entry, the change time, the marker and the grace
    // carry the same second.
    const std::uint64_t t = now();
    // Read before the write ends the grace.
    const bool in_grace =
        old == ServerStatus::Starting && next == ServerStatus::Offline && within_start_grace(id, t);

    write_status(id, e, next, t);
    emit_change(e, old, next, "Failed to emit server status event: ");
    clear_version_when_down(id, e, next);
    if (next == ServerStatus::Offline && e.process_start_time) {
        print_line_out("[UPTIME] Clearing cached process_start_time for " + server_status_notes::who(e) +
                       " due to status change to " + server_status_notes::name_of(next));
        // The cached start time is handed to the next detection, and it belongs to a process that
        // is now considered gone.
        e.process_start_time.reset();
    }
    // Only a start that passed through Starting runs the commands; Offline -> Online directly does
    // not. The monitor's own write has the same rule in apply_detected, so whichever of the two
    // completes the start triggers them.
    if (old == ServerStatus::Starting && next == ServerStatus::Online)
        spawn_startup_trigger(id, "update_status");
    print_line_out("Server status change detected: " + server_status_notes::name_of(old) + " -> " +
                   server_status_notes::name_of(next) + " for " + server_status_notes::who(e));
    update_resource_monitoring(id, e, old, next);
    alert_change(e, old, next, in_grace, t);
    return {};
}

// Called while statuses_m_ is held, so the database lookup and the commands run in a spawned
// coroutine instead of here. The tag affects only which diagnostic line is printed.
void ServerStatusService::spawn_startup_trigger(const std::string& id, const char* who_tag) {
    auto self = shared_from_this();
    const std::string tag = who_tag;
    spawn(
        [self, id, tag]() -> awaitable<void> {
            auto db = self->app_.state ? self->app_.state->try_get<DbConn>() : nullptr;
            std::optional<std::string> uuid;
            if (db) {
                // Profiles are searched for the tracking id because the start-up commands are
                // keyed by the profile's uuid. The lock and the query may block, so they run
                // through blocking rather than in the coroutine itself.
                uuid = co_await blocking([db, id]() -> std::optional<std::string> {
                    auto guard = db->lock_db();
                    if (!guard.ok()) return std::nullopt;
                    auto profiles = database::get_all_profiles(**guard);
                    if (!profiles.ok()) return std::nullopt;
                    for (const auto& p : *profiles)
                        if (p.tracking_id == id) return p.uuid;
                    return std::nullopt;
                });
            }
            // No database, a failed lock, a failed query and an unknown tracking id all end here
            // with the same message.
            if (!uuid) {
                print_line_err("Failed to find profile for tracking_id: " + id);
                co_return;
            }
            // The scheduled start-up commands of the profile; none registered: the trigger ends here.
            auto startup = self->app_.state ? self->app_.state->try_get<ServerStartupCommands>() : nullptr;
            if (!startup) co_return;
            auto handled = co_await startup->handle_server_startup(*uuid);
            if (!handled.ok()) {
                print_line_err("Failed to handle server startup commands for " + *uuid + ": " +
                               handled.error());
            } else if (tag == "monitor") {
                print_line_out("Triggered startup commands for server: " + *uuid);
            }
        },
        "startup commands");
}

// Each map is cleared under its own lock, one after another. The entry goes first: a detection
// still under way finds it missing and writes nothing.
void ServerStatusService::unregister_server(const std::string& id) {
    {
        std::lock_guard l(statuses_m_);
        statuses_.erase(id);
        // Dropping this record does not let an old pass write to a server registered anew, because
        // the counter is not reset: with a pass at 10, the removal makes 11 and the new
        // registration 12, which is still later than 10.
        written_at_.erase(id);
        ++write_seq_;  // a removal is a change of the statuses too (see status_generation)
    }
    {
        std::lock_guard l(change_times_m_);
        status_change_times_.erase(id);
    }
    {
        std::lock_guard l(registration_m_);
        registration_times_.erase(id);
    }
    {
        std::lock_guard l(grace_m_);
        starting_grace_.erase(id);
    }
    {
        std::lock_guard l(started_m_);
        started_.erase(id);
    }
    std::lock_guard l(version_m_);
    version_cache_.erase(id);
}

void ServerStatusService::clear_alert_dedup(const std::string& id) {
    // Without a sink there is nothing to clear, and no line is printed.
    if (!alerts_) return;
    alerts_->clear_dedup(id);
    print_line_out("Cleared alert deduplication for tracking_id: " + id);
}

// While the hold is set, detection may write only Online, apart from a transitional status that
// has timed out. Holds are not counted: after setting it twice, a single clear releases it.
void ServerStatusService::set_pre_start_hold(const std::string& id) {
    {
        std::lock_guard l(holds_m_);
        pre_start_holds_.insert(id);
    }
    print_line_out("[PRE-START-HOLD] Set hold for " + id);
}

// May be called without a hold in place; the line is printed only when one was really removed.
void ServerStatusService::clear_pre_start_hold(const std::string& id) {
    bool removed = false;
    {
        std::lock_guard l(holds_m_);
        removed = pre_start_holds_.erase(id) > 0;
    }
    if (removed) print_line_out("[PRE-START-HOLD] Cleared hold for " + id);
}

// ---- Registration

void ServerStatusService::register_server(const std::string& id, const std::string& profile_name,
                                          std::optional<std::string> install_path) {
    const std::uint64_t t = now();
    std::uint64_t seq = 0;
    {
        std::lock_guard l(statuses_m_);
        // Every page load registers each profile again: a server registered before keeps the status
        // found so far, or a running one would show Offline until the detection below finds it
        // again, and its change back to Online would be pushed and alerted anew.
        if (auto it = statuses_.find(id); it != statuses_.end()) {
            // Only the name and folder are renewed; status, pid and process start time stay as
            // they were.
            it->second.profile_name = profile_name;
            it->second.install_path = install_path;
        } else {
            statuses_[id] =
                ServerStatusInfo{id, profile_name, ServerStatus::Offline, t, install_path, {}, {}};
        }
        // Noted even if the status is unchanged, so a monitor pass already under way, which may
        // have read the former folder, skips this server.
        note_write(id);
        // The number of this registration's own write. The first detection compares against it to
        // see whether anything was written during its delay.
        seq = write_seq_;
    }
    {
        std::lock_guard l(registration_m_);
        // Renewed by each registration, which also restarts the quiet period in which detected
        // changes raise no alert.
        registration_times_[id] = t;
    }
    auto self = shared_from_this();
    spawn(
        [self, id, profile_name, install_path, seq]() -> awaitable<void> {
            co_await sleep_for(self->first_detection_delay);
            // Capturing by reference works because the coroutine waits here until the call is
            // done, so its captured values outlive it.
            co_await blocking([&] { self->detect_initial_status(id, profile_name, install_path, seq); });
            // Counts each first detection that has run its course, including those that found the
            // server removed or its status changed.
            ++self->first_detections_;
        },
        "first status detection");
}

// Two counter values divide the time: registered_seq marks the registration, seq the moment before
// the process table is taken. A write after seq voids the finding; one between the two happened
// during the delay and is judged by the rules below. With registration at 5 and Starting written
// as 6, seq is 6: the finding is not void, but the start is recognised as under way.
void ServerStatusService::detect_initial_status(const std::string& id, const std::string& profile_name,
                                                const std::optional<std::string>& install_path,
                                                std::uint64_t registered_seq) {
    std::uint64_t seq = 0;
    {
        std::lock_guard l(statuses_m_);
        // Read before the process table. Taken afterwards, it would hide a write made in between,
        // and the older finding would overwrite it.
        seq = write_seq_;
    }
    const auto snapshot = take_snapshot();
    DetectedStatus d = detect_status(id, std::nullopt, install_path, snapshot);
    {
        std::lock_guard l(statuses_m_);
        auto it = statuses_.find(id);
        // Unregistered during the delay or the detection: nothing to write, nothing to sample.
        if (it == statuses_.end()) return;
        if (written_since(id, seq)) {
            print_line_out("Initial detection for " + server_status_notes::who(it->second) +
                           " skipped: its status changed meanwhile");
            // A monitor pass that got there first does not hand the server to the resource
            // monitor; the status it wrote decides that here.
            d.status = it->second.status;
        } else {
            ServerStatusInfo& e = it->second;
            // A start that set Starting during the delay keeps it: read over as found running, the
            // server would go Online without passing Starting, and its start-up commands never run.
            const bool start_under_way =
                written_since(id, registered_seq) && e.status == ServerStatus::Starting;
            // A server registered again (each page load does) keeps what a running operation set,
            // under the monitor's rules: a Stopping countdown must not read Online again.
            const bool applies = d.status == e.status ||
                                 detection_applies(id, e, d.status, transition_timed_out(id, e), now());
            // When the finding is refused, d.status takes the entry's value so that the sampling
            // step below follows the status kept. When it applies but a start is under way,
            // neither branch runs and the entry remains Starting.
            if (!applies) {
                d.status = e.status;
            } else if (!start_under_way) {
                const ServerStatus old = e.status;
                // Written directly rather than through update_status_held: finding a server
                // already running is not a change to alert about, and it neither begins a grace
                // nor runs start-up commands.
                e.status = d.status;
                e.last_updated = now();
                note_write(id);
                e.process_start_time = d.process_start_time;
                e.pid = d.pid;
                // Registering again usually finds the same status; the pid and start time are then
                // renewed without an event.
                if (old != d.status)
                    emit_change(e, old, d.status, "Failed to emit server status event during registration: ");
            }
        }
    }
    // Done after statuses_m_ is released and without the delay used for status changes. A server
    // whose Stopping was kept is not added here.
    if (d.status == ServerStatus::Starting || d.status == ServerStatus::Online) {
        print_line_out("Server " + profile_name + " is already " +
                       (d.status == ServerStatus::Starting ? "starting" : "online") +
                       " during registration, adding to resource monitoring");
        if (resource_monitor.add) resource_monitor.add(id, profile_name);
    }
}

// Detects now and returns the status that stands afterwards, which may differ from the one found.
// Unlike a monitor pass, an accepted change goes through update_status_held, with its marker,
// grace, version and sampling steps.
Result<ServerStatus> ServerStatusService::refresh_status(const std::string& id) {
    std::optional<std::uint64_t> cached;
    std::optional<std::string> path;
    {
        std::lock_guard l(statuses_m_);
        auto it = statuses_.find(id);
        if (it != statuses_.end()) {
            cached = it->second.process_start_time;
            path = it->second.install_path;
        }
    }
    const auto snapshot = take_snapshot();
    const DetectedStatus d = detect_status(id, cached, path, snapshot);

    bool held = false;
    {
        std::lock_guard l(holds_m_);
        held = pre_start_holds_.count(id) > 0;
    }
    bool apply = true;
    std::lock_guard l(statuses_m_);
    auto it = statuses_.find(id);
    if (held) {
        // Under a hold the server is expected to come up, so finding it Offline says nothing new
        // and is not written.
        apply = d.status == ServerStatus::Online;
    } else if (it != statuses_.end() && server_status_notes::is_transitional(it->second.status)) {
        // A running update, update check or verification ends its own status; a process found
        // meanwhile must not cut it short.
        apply = false;
    } else if (it != statuses_.end() && it->second.status == ServerStatus::Stopping &&
               d.status != ServerStatus::Offline) {
        print_line_out("Skipping status override during refresh for " + server_status_notes::who(it->second) +
                       ": current=" + server_status_notes::name_of(it->second.status) +
                       ", detected=" + server_status_notes::name_of(d.status));
        apply = false;
    }
    // Set here because update_status_held returns early when the status is unchanged and does not
    // set the pid in any case.
    if (apply && it != statuses_.end()) {
        it->second.process_start_time = d.process_start_time;
        it->second.pid = d.pid;
    }
    // Under the same hold as the rules: a status set between them and the write would be lost.
    if (apply) VAM_TRY_VOID(update_status_held(id, d.status));
    // Reports the entry rather than the finding: a server being updated whose process is found
    // Online is still returned as Updating. The detected status is returned only when there is no
    // entry.
    it = statuses_.find(id);
    return it == statuses_.end() ? d.status : it->second.status;
}

// ---- Wiring

namespace {

// Lets the profile commands use the service through their own interface. It shares ownership, so
// the service lives at least as long as the adapter.
class ProfileStatusAdapter final : public commands::profile_commands::ProfileStatusService {
  public:
    explicit ProfileStatusAdapter(std::shared_ptr<ServerStatusService> s) : s_(std::move(s)) {}
    void register_server(const std::string& id, const std::string& name, const std::string& path) override {
        s_->register_server(id, name, path);
    }
    void unregister_server(const std::string& id) override { s_->unregister_server(id); }
    std::optional<ServerStatus> get_status(const std::string& id) override { return s_->get_status(id); }
    // The server is registered again under the new folder, so detection looks there at once.
    void update_install_path(const std::string& id, const std::string& path) override {
        // Works on a copy, so statuses_m_ is free again when register_server takes it. The copy
        // supplies the current name, and an unknown id is ignored.
        auto all = s_->get_all_statuses();
        auto it = all.find(id);
        if (it == all.end()) return;
        s_->register_server(id, it->second.profile_name, path);
    }

  private:
    std::shared_ptr<ServerStatusService> s_;
};

}  // namespace

std::shared_ptr<commands::profile_commands::ProfileStatusService> profile_status_adapter(
    std::shared_ptr<ServerStatusService> service) {
    return std::make_shared<ProfileStatusAdapter>(std::move(service));
}

// The service must be owned by a shared_ptr, since registering calls shared_from_this. Each
// profile gets its own delayed first detection with its own process table; this returns without
// waiting for them.
void register_stored_profiles(ServerStatusService& service, const std::vector<Profile>& profiles) {
    for (const auto& p : profiles) {
        service.register_server(p.tracking_id, p.name, p.install_path);
        print_line_out("Registered profile '" + p.name + "' with server status service");
    }
}

}  // namespace vam
