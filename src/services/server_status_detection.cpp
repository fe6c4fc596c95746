// Detection of one server from a process table: which process is the server (its name, the marker
// argument, the installation it runs from) and how far its start has come (the start-up log, else
// the bridge plugin's answer). The status service's loop and rules apply what this finds.
#include <algorithm>
#include <filesystem>

#include "logging/log.hpp"
#include "services/server_status_service.hpp"
#include "utils/console.hpp"
#include "utils/rcon_text.hpp"

namespace vam {

namespace {

constexpr const char* kServerStatusDetectionLog = "services::server_status_service";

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
    // Asked for every server on every pass: compared in place, a character's one form at a time.
    auto form = [](char c) { return c == '/' ? '\\' : lower_char(c); };
    while (!install.empty() && form(install.back()) == '\\') install.remove_suffix(1);
    if (exe.size() < install.size()) return false;
    for (std::size_t k = 0; k < install.size(); ++k)
        if (form(exe[k]) != form(install[k])) return false;
    return exe.size() == install.size() || form(exe[install.size()]) == '\\';
}

MarkedProcesses::MarkedProcesses(const platform::ProcessSnapshot& snapshot) {
    std::vector<std::string> keys;
    auto offer = [&keys](std::string_view word) {
        word = strip_quotes(word);
        if (starts_with_lower(word, "-as")) keys.push_back(rcon_text::ascii_lower(word));
    };
    for (const auto& p : snapshot.processes) {
        if (!is_server_process_name(p.name)) continue;
        keys.clear();
        for (const auto& arg : p.cmd) {
            offer(arg);
            if (std::none_of(arg.begin(), arg.end(), is_ascii_space)) continue;
            std::string_view rest = arg;
            while (!rest.empty()) {
                while (!rest.empty() && is_ascii_space(rest.front())) rest.remove_prefix(1);
                std::size_t n = 0;
                while (n < rest.size() && !is_ascii_space(rest[n])) ++n;
                if (n > 0) offer(rest.substr(0, n));
                rest.remove_prefix(n);
            }
        }
        for (auto& key : keys) {
            auto& list = by_marker_[std::move(key)];
            if (list.empty() || list.back() != &p) list.push_back(&p);
        }
    }
}

const std::vector<const platform::ProcessInfo*>& MarkedProcesses::find(
    const std::string& lower_marker) const {
    static const std::vector<const platform::ProcessInfo*> kNone;
    auto it = by_marker_.find(lower_marker);
    return it == by_marker_.end() ? kNone : it->second;
}

platform::ProcessSnapshot ServerStatusService::take_snapshot() const {
    // Only server processes are read in full: the rest of the table costs one name lookup each.
    auto snap = processes->snapshot([](std::string_view name) { return is_server_process_name(name); });
    if (!snap.ok()) {
        print_line_err("Failed to read the process table: " + snap.error());
        return {};
    }
    return std::move(snap).value();
}

DetectedStatus ServerStatusService::detect_status(const std::string& id,
                                                  std::optional<std::uint64_t> cached_start,
                                                  const std::optional<std::string>& registered_path,
                                                  const platform::ProcessSnapshot& snapshot) const {
    return detect_status(id, cached_start, registered_path, MarkedProcesses(snapshot));
}

DetectedStatus ServerStatusService::detect_status(const std::string& id,
                                                  std::optional<std::uint64_t> cached_start,
                                                  const std::optional<std::string>& registered_path,
                                                  const MarkedProcesses& processes) const {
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
    for (const platform::ProcessInfo* candidate : processes.find(marker)) {
        const auto& p = *candidate;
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
        print_line_out("[UPTIME] First detection of server process " + std::to_string(found->pid) +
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
            kServerStatusDetectionLog,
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
            VAM_LOG_DEBUG(kServerStatusDetectionLog,
                          "[STATUS] Server startup confirmed via plugin status op ({})", *folder);
            out.status = ServerStatus::Online;
        } else if (ready) {
            VAM_LOG_DEBUG(kServerStatusDetectionLog, "[STATUS] Plugin status: server_ready=false ({})",
                          *folder);
        }
    }
    return out;
}

bool ServerStatusService::startup_complete(const std::string& id, const platform::ProcessInfo& process,
                                           const std::string& folder) const {
    if (!startup_check) return false;
    // Without a start time a new process under a reused id could not be told apart.
    const bool known = process.start_time != 0;
    if (known) {
        std::lock_guard l(started_m_);
        auto it = started_.find(id);
        if (it != started_.end() && it->second.pid == process.pid &&
            it->second.start_time == process.start_time && it->second.folder == folder)
            return true;
    }
    if (startup_check(folder) != utils::StartupLogState::Complete) return false;
    if (known) {
        std::lock_guard l(started_m_);
        started_[id] = StartedProcess{process.pid, process.start_time, folder};
    }
    return true;
}

}  // namespace vam
