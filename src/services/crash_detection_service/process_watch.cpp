// The game's processes of one monitor pass. The processes the last pass matched to the watched
// servers are read again first, by their ids, which costs a few files each; the whole process table
// is read only when one of them is gone or is another process now, or a watched server had none.
#include <algorithm>
#include <map>
#include <unordered_map>

#include "services/crash_detection_service.hpp"
#include "utils/process_match.hpp"

namespace vam {

namespace {

bool is_watched_game_name(std::string_view name) {
    // Every process of the machine's table is named through here: compared in place, no copies.
    auto starts_with = [name](std::string_view prefix) {
        return name.size() >= prefix.size() &&
               std::equal(prefix.begin(), prefix.end(), name.begin(), [](char p, char c) {
                   return p == (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
               });
    };
    return starts_with("arkascendedserver") || starts_with("shootergame");
}

}  // namespace

std::optional<std::unordered_map<std::string, std::uint32_t>> CrashDetectionService::watched_game_processes(
    const std::vector<std::string>& tracking_ids) {
    const auto& source = shared_->options.processes;
    using Running = std::unordered_map<std::string, std::uint32_t>;
    auto matched_again = [&]() -> std::optional<Running> {
        std::vector<std::uint32_t> pids;
        std::vector<std::uint64_t> starts;
        {
            std::lock_guard l(shared_->m);
            for (const auto& id : tracking_ids) {
                auto it = shared_->last_matches.find(id);
                if (it == shared_->last_matches.end()) return std::nullopt;
                pids.push_back(it->second.pid);
                starts.push_back(it->second.start_time);
            }
        }
        auto read = source->read(pids);
        if (!read.ok() || read->processes.size() != pids.size()) return std::nullopt;
        for (std::size_t i = 0; i < pids.size(); ++i) {
            const auto& p = read->processes[i];
            if (p.pid != pids[i] || p.start_time != starts[i] || !is_watched_game_name(p.name) ||
                !commands::server_management::carries_tracking_marker(p, tracking_ids[i]))
                return std::nullopt;
        }
        Running running;
        for (std::size_t i = 0; i < pids.size(); ++i) running[tracking_ids[i]] = pids[i];
        return running;
    };
    if (!tracking_ids.empty())
        if (auto again = matched_again()) return again;

    // One snapshot for every server of the pass, cut down to the game's own processes. A table that
    // cannot be read says nothing about the servers: taking it for "no process" would report every
    // running server as crashed.
    auto snapshot = source->snapshot(is_watched_game_name);
    if (!snapshot.ok()) {
        err("Failed to list processes for crash detection: " + snapshot.error());
        return std::nullopt;
    }
    std::vector<const platform::ProcessInfo*> game_processes;
    for (const auto& p : snapshot->processes)
        if (is_watched_game_name(p.name)) game_processes.push_back(&p);
    // The last process of the table with a server's marker as one word is its process.
    std::map<std::string, LastMatch> matches;
    Running running;
    for (const auto& id : tracking_ids)
        for (const auto* p : game_processes)
            if (commands::server_management::carries_tracking_marker(*p, id)) {
                matches[id] = {p->pid, p->start_time};
                running[id] = p->pid;
            }
    std::lock_guard l(shared_->m);
    shared_->last_matches = std::move(matches);
    return running;
}

}  // namespace vam
