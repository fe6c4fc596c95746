#include "services/server_status_service.hpp"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "database/db_conn.hpp"
#include "database/profiles.hpp"
#include "ipc/events.hpp"
#include "logging/log.hpp"
#include "services/local_bridge_client.hpp"
#include "services/profile_services.hpp"
#include "services/server_resource_monitor.hpp"
#include "utils/rcon_text.hpp"

namespace vam {

namespace {

constexpr const char* kModule = "services::server_status_service";

// Diagnostic lines of the status service go to the process's own streams, not to the log.
void say(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
void say_err(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

std::string name_of(ServerStatus s) {
    return std::string(enum_name(s));
}

std::string who(const ServerStatusInfo& e) {
    return e.profile_name + " (" + e.tracking_id + ")";
}

bool is_transitional(ServerStatus s) {
    return s == ServerStatus::Updating || s == ServerStatus::CheckingUpdates || s == ServerStatus::Verifying;
}

bool is_quote(char c) {
    return c == '"' || c == '\'';
}

std::string_view strip_quotes(std::string_view s) {
    while (!s.empty() && is_quote(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_quote(s.back())) s.remove_suffix(1);
    return s;
}

bool is_ascii_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

char lower_char(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether `text` in ASCII lowercase equals `lower`, which is lowercase already.
bool equals_lower(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (lower_char(text[i]) != lower[i]) return false;
    return true;
}

bool starts_with_lower(std::string_view text, std::string_view lower) {
    return text.size() >= lower.size() && equals_lower(text.substr(0, lower.size()), lower);
}

std::string one_form(std::string_view path) {
    std::string out = rcon_text::ascii_lower(path);
    for (char& c : out)
        if (c == '/') c = '\\';
    return out;
}

// The debug form of an optional text: None, or Some("...") with backslashes and quotes escaped.
std::string debug_optional(const std::optional<std::string>& v) {
    if (!v) return "None";
    std::string out = "Some(\"";
    for (char c : *v) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\")";
}

// The installation folder an executable path names: the text before its first "shootergame" (any
// letter case), without trailing separators.
std::optional<std::string> folder_before_shootergame(const std::string& exe) {
    const std::string lower = rcon_text::ascii_lower(exe);
    const auto at = lower.find("shootergame");
    if (at == std::string::npos) return std::nullopt;
    std::string folder = exe.substr(0, at);
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    return folder;
}

}  // namespace

bool is_server_process_name(std::string_view name) {
    return starts_with_lower(name, "arkascendedserver") || starts_with_lower(name, "shootergameserver") ||
           equals_lower(name, "asaapiloader") || equals_lower(name, "asaapiloader.exe");
}

bool argument_carries_marker(std::string_view arg, std::string_view lower_marker) {
    // Every table entry of every server is tested on each pass: compare in place, without copies.
    if (arg.size() < lower_marker.size()) return false;
    if (equals_lower(strip_quotes(arg), lower_marker)) return true;
    // A single word was the whole argument just tested.
    if (std::none_of(arg.begin(), arg.end(), is_ascii_space)) return false;
    std::string_view rest = arg;
    while (!rest.empty()) {
        while (!rest.empty() && is_ascii_space(rest.front())) rest.remove_prefix(1);
        std::size_t n = 0;
        while (n < rest.size() && !is_ascii_space(rest[n])) ++n;
        if (n > 0 && equals_lower(strip_quotes(rest.substr(0, n)), lower_marker)) return true;
        rest.remove_prefix(n);
    }
    return false;
}

bool executable_inside(std::string_view exe, std::string_view install) {
    const std::string e = one_form(exe);
    std::string i = one_form(install);
    while (!i.empty() && i.back() == '\\') i.pop_back();
    return e == i || (e.size() > i.size() && e.compare(0, i.size(), i) == 0 && e[i.size()] == '\\');
}

ServerStatusService::ServerStatusService(ipc::AppHandle app, MarkerManager markers,
                                         std::shared_ptr<AlertSink> alerts)
    : app_(std::move(app)), markers_(std::move(markers)), alerts_(std::move(alerts)) {
    clock = [] { return static_cast<std::uint64_t>(std::time(nullptr)); };
    startup_check = [](const std::string& folder) { return utils::is_startup_complete(folder); };
    // A plugin that is configured but not answering must not hold up the whole pass for long.
    plugin_ready = [](const std::string& folder) -> std::optional<bool> {
        auto endpoint = bridge_endpoint_from_config(folder);
        if (!endpoint) return std::nullopt;
        auto reply = bridge_request(*endpoint, "status", std::nullopt, std::chrono::milliseconds(3000));
        if (!reply.ok()) return std::nullopt;
        return reply->server_ready.value_or(false);
    };
    resource_monitor.add = add_server_to_resource_monitor;
    resource_monitor.remove = remove_server_from_resource_monitor;
    read_version = [](const std::string& install) {
        return utils::read_ark_version_with(
            install, [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); });
    };
}

std::uint64_t ServerStatusService::now() const {
    return clock();
}

std::optional<ServerStatus> ServerStatusService::get_status(const std::string& id) const {
    std::lock_guard l(statuses_m_);
    auto it = statuses_.find(id);
    if (it == statuses_.end()) return std::nullopt;
    return it->second.status;
}

std::map<std::string, ServerStatusInfo> ServerStatusService::get_all_statuses() const {
    std::lock_guard l(statuses_m_);
    return statuses_;
}

ServerStatusLookup ServerStatusService::lookup() {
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
    return now >= it->second ? now - it->second : 0;
}

void ServerStatusService::emit_change(const ServerStatusInfo& e, ServerStatus old_status,
                                      ServerStatus new_status, const char* failure_prefix) const {
    auto pushed = ipc::emit_server_status_changed(
        app_, ServerStatusEvent{e.tracking_id, old_status, new_status, e.profile_name});
    if (!pushed.ok()) say_err(failure_prefix + pushed.error());
}

void ServerStatusService::enqueue_alert(const ServerStatusInfo& e, ServerStatus kind, std::uint64_t) const {
    if (!alerts_) return;
    alerts_->enqueue(QueuedAlert{e.tracking_id, e.profile_name, kind, 1});
}

Status ServerStatusService::update_status(const std::string& id, ServerStatus next) {
    std::lock_guard l(statuses_m_);
    auto it = statuses_.find(id);
    if (it == statuses_.end()) return err("Server with tracking ID " + id + " not registered");
    ServerStatusInfo& e = it->second;
    const ServerStatus old = e.status;
    if (old == ServerStatus::Offline && next == ServerStatus::Stopping) {
        say("Ignoring transition Offline -> Stopping for " + who(e));
        return {};
    }
    if (old == next) return {};
    say("Server status change: " + who(e) + " " + name_of(old) + " -> " + name_of(next));
    const std::uint64_t t = now();

    bool in_grace = false;
    if (old == ServerStatus::Starting && next == ServerStatus::Offline) {
        auto age = grace_age(id, t);
        in_grace = age && *age < kStartingGraceSecs;
    }
    e.status = next;
    e.last_updated = t;
    note_write(id);
    {
        std::lock_guard g(change_times_m_);
        status_change_times_[id] = t;
    }
    if (auto marked = markers_.set_status_timestamp(id, static_cast<std::int64_t>(t)); !marked.ok())
        say_err("Failed to update server status timestamp marker: " + marked.error());
    if (next == ServerStatus::Starting) {
        {
            std::lock_guard g(grace_m_);
            starting_grace_[id] = t;
        }
        say("Starting grace period activated for " + who(e));
    } else {
        std::lock_guard g(grace_m_);
        starting_grace_.erase(id);
    }

    emit_change(e, old, next, "Failed to emit server status event: ");

    if (next == ServerStatus::Offline || next == ServerStatus::Starting || next == ServerStatus::Stopping ||
        next == ServerStatus::Updating) {
        bool removed = false;
        {
            std::lock_guard g(version_m_);
            removed = version_cache_.erase(id) > 0;
        }
        if (removed) {
            auto pushed =
                ipc::emit_server_version_updated(app_, ipc::ServerVersionEvent{id, e.profile_name, {}});
            if (!pushed.ok()) say_err("Failed to emit version cleared event: " + pushed.error());
        }
    }
    if (next == ServerStatus::Offline && e.process_start_time) {
        say("[UPTIME] Clearing cached process_start_time for " + who(e) + " due to status change to " +
            name_of(next));
        e.process_start_time.reset();
    }

    say("DEBUG [update_status]: Checking startup trigger: " + name_of(old) + " -> " + name_of(next) +
        " for " + id);
    if (old == ServerStatus::Starting && next == ServerStatus::Online) {
        say("DEBUG [update_status]: TRIGGERING STARTUP HANDLER for " + id);
        spawn_startup_trigger(id, "update_status");
    }

    say("Server status change detected: " + name_of(old) + " -> " + name_of(next) + " for " + who(e));
    if (next == ServerStatus::Starting || next == ServerStatus::Online || next == ServerStatus::Stopping ||
        next == ServerStatus::Updating) {
        auto self = shared_from_this();
        spawn(
            [self, id, name = e.profile_name]() -> awaitable<void> {
                co_await sleep_for(self->resource_add_delay);
                if (self->resource_monitor.add) self->resource_monitor.add(id, name);
                say("Successfully added server to resource monitoring: " + id);
            },
            "resource monitoring add");
    } else if (old == ServerStatus::Starting || old == ServerStatus::Online ||
               old == ServerStatus::Updating) {
        say("Server went to unmonitored state (" + name_of(next) +
            "), removing from resource monitoring: " + who(e));
        auto self = shared_from_this();
        spawn(
            [self, id]() -> awaitable<void> {
                if (self->resource_monitor.remove) self->resource_monitor.remove(id);
                co_return;
            },
            "resource monitoring removal");
    } else {
        say("No resource monitoring changes needed for status transition: " + name_of(old) + " -> " +
            name_of(next));
    }

    if (in_grace) {
        say("Skipping offline alert for " + e.profile_name +
            " - server is in Starting grace period (restart in progress)");
    } else if (next == ServerStatus::Offline && old == ServerStatus::Verifying) {
        say("Skipping offline alert for " + e.profile_name + " - server finished verification normally");
    } else {
        enqueue_alert(e, next, t);
    }
    return {};
}

void ServerStatusService::spawn_startup_trigger(const std::string& id, const char* who_tag) {
    auto self = shared_from_this();
    const std::string tag = who_tag;
    spawn(
        [self, id, tag]() -> awaitable<void> {
            auto db = self->app_.state ? self->app_.state->try_get<DbConn>() : nullptr;
            std::optional<std::string> uuid;
            if (db) {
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
            if (!uuid) {
                say_err("Failed to find profile for tracking_id: " + id);
                co_return;
            }
            say("DEBUG [" + tag + "]: Found profile UUID " + *uuid + " for tracking_id " + id);
            if (!self->startup_commands) co_return;
            auto handled = co_await self->startup_commands(*uuid);
            if (!handled.ok()) {
                say_err("Failed to handle server startup commands for " + id + ": " + handled.error());
            } else if (tag == "monitor") {
                say("Triggered startup commands for server: " + *uuid);
            }
        },
        "startup commands");
}

void ServerStatusService::unregister_server(const std::string& id) {
    {
        std::lock_guard l(statuses_m_);
        statuses_.erase(id);
        written_at_.erase(id);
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
    if (!alerts_) return;
    alerts_->clear_dedup(id);
    say("Cleared alert deduplication for tracking_id: " + id);
}

void ServerStatusService::set_pre_start_hold(const std::string& id) {
    {
        std::lock_guard l(holds_m_);
        pre_start_holds_.insert(id);
    }
    say("[PRE-START-HOLD] Set hold for " + id);
}

void ServerStatusService::clear_pre_start_hold(const std::string& id) {
    bool removed = false;
    {
        std::lock_guard l(holds_m_);
        removed = pre_start_holds_.erase(id) > 0;
    }
    if (removed) say("[PRE-START-HOLD] Cleared hold for " + id);
}

// ---- Registration

void ServerStatusService::register_server(const std::string& id, const std::string& profile_name,
                                          std::optional<std::string> install_path) {
    const std::uint64_t t = now();
    {
        std::lock_guard l(statuses_m_);
        statuses_[id] = ServerStatusInfo{id, profile_name, ServerStatus::Offline, t, install_path, {}, {}};
        note_write(id);
    }
    {
        std::lock_guard l(registration_m_);
        registration_times_[id] = t;
    }
    auto self = shared_from_this();
    spawn(
        [self, id, profile_name, install_path]() -> awaitable<void> {
            co_await sleep_for(self->first_detection_delay);
            co_await blocking([&] { self->detect_initial_status(id, profile_name, install_path); });
            ++self->first_detections_;
        },
        "first status detection");
}

void ServerStatusService::detect_initial_status(const std::string& id, const std::string& profile_name,
                                                const std::optional<std::string>& install_path) {
    std::uint64_t seq = 0;
    {
        std::lock_guard l(statuses_m_);
        seq = write_seq_;
    }
    const auto snapshot = take_snapshot();
    const DetectedStatus d = detect_status(id, std::nullopt, install_path, snapshot);
    {
        std::lock_guard l(statuses_m_);
        auto it = statuses_.find(id);
        if (it == statuses_.end()) return;
        if (written_since(id, seq)) {
            say("Initial detection for " + who(it->second) + " skipped: its status changed meanwhile");
            return;
        }
        ServerStatusInfo& e = it->second;
        const ServerStatus old = e.status;
        e.status = d.status;
        e.last_updated = now();
        note_write(id);
        e.process_start_time = d.process_start_time;
        e.pid = d.pid;
        if (old != d.status)
            emit_change(e, old, d.status, "Failed to emit server status event during registration: ");
    }
    if (d.status == ServerStatus::Starting || d.status == ServerStatus::Online) {
        say("Server " + profile_name + " is already " +
            (d.status == ServerStatus::Starting ? "starting" : "online") +
            " during registration, adding to resource monitoring");
        if (resource_monitor.add) resource_monitor.add(id, profile_name);
    }
}

// ---- Detection

platform::ProcessSnapshot ServerStatusService::take_snapshot() const {
    // Only server processes are read in full: the rest of the table costs one name lookup each.
    auto snap = processes->snapshot([](std::string_view name) { return is_server_process_name(name); });
    if (!snap.ok()) {
        say_err("Failed to read the process table: " + snap.error());
        return {};
    }
    return std::move(snap).value();
}

DetectedStatus ServerStatusService::detect_status(const std::string& id,
                                                  std::optional<std::uint64_t> cached_start,
                                                  const std::optional<std::string>& registered_path,
                                                  const platform::ProcessSnapshot& snapshot) const {
    const std::string marker = rcon_text::ascii_lower("-as" + id);
    // A registered path written through a link still names the folder the executable lies in; it
    // is resolved only for an executable found outside the path as written.
    std::optional<std::optional<std::string>> resolved_path;
    auto resolved = [&]() -> const std::optional<std::string>& {
        if (!resolved_path) {
            resolved_path.emplace();
            std::error_code ec;
            auto canonical = std::filesystem::weakly_canonical(*registered_path, ec);
            if (!ec && canonical.string() != *registered_path) *resolved_path = canonical.string();
        }
        return *resolved_path;
    };
    const platform::ProcessInfo* found = nullptr;
    for (const auto& p : snapshot.processes) {
        if (!is_server_process_name(p.name)) continue;
        bool marked = false;
        for (const auto& arg : p.cmd)
            if (argument_carries_marker(arg, marker)) {
                marked = true;
                break;
            }
        if (!marked) continue;
        if (registered_path && p.exe && !executable_inside(*p.exe, *registered_path) &&
            !(resolved() && executable_inside(*p.exe, *resolved())))
            continue;
        found = &p;
        break;
    }
    if (!found) {
        std::lock_guard l(started_m_);
        started_.erase(id);
        return DetectedStatus{std::nullopt, ServerStatus::Offline, std::nullopt};
    }

    std::optional<std::uint64_t> start = cached_start;
    if (!start && found->start_time != 0) {
        say("[UPTIME] First detection of server process " + std::to_string(found->pid) +
            " - start_time: " + std::to_string(found->start_time) + " (tracking_id: " + id + ")");
        start = found->start_time;
    }
    if (start && *start == 0) start.reset();
    DetectedStatus out{start, ServerStatus::Starting, found->pid};

    // The process matched the registered installation, so that is its folder; only a server
    // registered without one is placed by its executable's path.
    std::optional<std::string> folder = registered_path;
    if (!folder && found->exe) folder = folder_before_shootergame(*found->exe);
    if (!folder) {
        VAM_LOG_WARN(
            kModule,
            "[STATUS] Server process found (PID {}) but could not determine install_path. exe_path: {}, "
            "fallback_install_path: {} \xE2\x80\x94 cannot check startup log, reporting Starting",
            found->pid, debug_optional(found->exe), debug_optional(registered_path));
        return out;
    }
    if (startup_complete(id, *found, *folder)) {
        out.status = ServerStatus::Online;
        return out;
    }
    if (plugin_ready) {
        auto ready = plugin_ready(*folder);
        if (ready && *ready) {
            VAM_LOG_DEBUG(kModule, "[STATUS] Server startup confirmed via plugin status op ({})", *folder);
            out.status = ServerStatus::Online;
        } else if (ready) {
            VAM_LOG_DEBUG(kModule, "[STATUS] Plugin status: server_ready=false ({})", *folder);
        }
    }
    return out;
}

bool ServerStatusService::startup_complete(const std::string& id, const platform::ProcessInfo& process,
                                           const std::string& folder) const {
    if (!startup_check) return false;
    // Without a start time a new process under a reused id could not be told apart.
    const bool known = process.start_time != 0;
    const StartedProcess key{process.pid, process.start_time, folder};
    if (known) {
        std::lock_guard l(started_m_);
        auto it = started_.find(id);
        if (it != started_.end() && it->second == key) return true;
    }
    if (startup_check(folder) != utils::StartupLogState::Complete) return false;
    if (known) {
        std::lock_guard l(started_m_);
        started_[id] = key;
    }
    return true;
}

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
    {
        std::lock_guard l(statuses_m_);
        auto it = statuses_.find(id);
        if (held) {
            apply = d.status == ServerStatus::Online;
        } else if (it != statuses_.end() && is_transitional(it->second.status)) {
            apply = false;
        } else if (it != statuses_.end() && it->second.status == ServerStatus::Stopping &&
                   d.status != ServerStatus::Offline) {
            say("Skipping status override during refresh for " + who(it->second) +
                ": current=" + name_of(it->second.status) + ", detected=" + name_of(d.status));
            apply = false;
        }
        if (apply && it != statuses_.end()) {
            it->second.process_start_time = d.process_start_time;
            it->second.pid = d.pid;
        }
    }
    if (apply) VAM_TRY_VOID(update_status(id, d.status));
    std::lock_guard l(statuses_m_);
    auto it = statuses_.find(id);
    return it == statuses_.end() ? d.status : it->second.status;
}

// ---- Monitor loop

awaitable<void> ServerStatusService::run_monitor_loop() {
    auto self = shared_from_this();
    auto next_tick = std::chrono::steady_clock::now();
    while (!stopped_) {
        co_await blocking([self] { self->run_monitor_pass(); });
        // Ticks count from the start: a long pass is followed by the passes that fell due.
        next_tick += period;
        auto wait = next_tick - std::chrono::steady_clock::now();
        if (wait > std::chrono::steady_clock::duration::zero()) co_await sleep_for(wait);
    }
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
    for (const auto& id : ids) monitor_one(id, snapshot, seq);
}

void ServerStatusService::note_write(const std::string& id) { written_at_[id] = ++write_seq_; }

bool ServerStatusService::written_since(const std::string& id, std::uint64_t seq) const {
    auto w = written_at_.find(id);
    return w != written_at_.end() && w->second > seq;
}

void ServerStatusService::monitor_one(const std::string& id, const platform::ProcessSnapshot& snapshot,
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
            auto pushed = ipc::emit_server_version_updated(app_, ipc::ServerVersionEvent{id, name, version});
            if (!pushed.ok()) say_err("Failed to emit server version event: " + pushed.error());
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
        if (is_transitional(e.status)) {
            std::optional<std::uint64_t> changed_at;
            {
                std::lock_guard g(change_times_m_);
                auto c = status_change_times_.find(id);
                if (c != status_change_times_.end()) changed_at = c->second;
            }
            const std::uint64_t t = now();
            if (changed_at && t >= *changed_at && t - *changed_at >= kTransitionalTimeoutSecs) {
                say("Status timeout detected for " + who(e) + ": " + name_of(e.status) + " for " +
                    std::to_string(t - *changed_at) + " seconds");
                timed_out = true;
            }
        }
        // c.
        cached_start = e.process_start_time;
        path = e.install_path;
    }

    // d.
    const DetectedStatus d = detect_status(id, cached_start, path, snapshot);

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
            say("Grace period: Allowing transition to Online for " + who(e));
            apply = current != ServerStatus::Online;
        } else {
            say("Grace period active for " + who(e) + ": Ignoring detected status " + name_of(detected) +
                ", keeping current status");
        }
    } else if (is_transitional(current)) {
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
    say("DEBUG [monitor]: Checking startup trigger: " + name_of(current) + " -> " + name_of(detected) +
        " for " + id);

    // h.
    if (detected == ServerStatus::Online && current == ServerStatus::Starting) {
        say("DEBUG [monitor]: TRIGGERING STARTUP HANDLER for " + id);
        spawn_startup_trigger(id, "monitor");
    } else {
        say("DEBUG [monitor]: No startup trigger - conditions not met");
        if (detected == ServerStatus::Offline && current == ServerStatus::Verifying) {
            say("Skipping offline alert for " + e.profile_name + " - server finished verification normally");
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
            say("Skipping alert for " + e.profile_name +
                " - server was recently registered (startup detection)");
        return;
    }
    enqueue_alert(e, detected, t);
}

// ---- Wiring

namespace {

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

void register_stored_profiles(ServerStatusService& service, const std::vector<Profile>& profiles) {
    for (const auto& p : profiles) {
        service.register_server(p.tracking_id, p.name, p.install_path);
        say("Registered profile '" + p.name + "' with server status service");
    }
}

}  // namespace vam
