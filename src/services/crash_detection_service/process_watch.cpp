// The game's processes of one monitor pass. The processes the last pass matched to the watched
// servers are read again first, by their ids, which costs a few files each; the whole process table
// is read only when one of them is gone or is another process now, or a watched server had none.
#include <algorithm>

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

bool CrashDetectionService::watched_game_processes(PassBuffers& b) {
    const auto& source = shared_->options.processes;
    const auto& rows = b.rows;
    b.pids.assign(rows.size(), std::nullopt);
    auto tracking_id = [&](std::size_t i) -> const std::string& { return rows[i].profile->tracking_id; };
    auto matched_again = [&]() -> bool {
        b.asked_pids.clear();
        b.asked_rows.clear();
        b.asked_starts.clear();
        {
            std::lock_guard l(shared_->m);
            const auto& last = shared_->last_matches;
            auto it = last.begin();
            for (std::size_t i = 0; i < rows.size(); ++i) {
                if (!rows[i].profile) continue;
                // In the last pass's order unless the rows changed since.
                if (it == last.end() || it->first != tracking_id(i))
                    it = std::find_if(last.begin(), last.end(),
                                      [&](const auto& m) { return m.first == tracking_id(i); });
                if (it == last.end()) return false;
                b.asked_pids.push_back(it->second.pid);
                b.asked_rows.push_back(i);
                b.asked_starts.push_back(it->second.start_time);
                ++it;
            }
        }
        if (b.asked_pids.empty()) return false;
        const auto read = source->read_into(b.asked_pids, b.processes);
        if (!read.ok() || b.processes.processes.size() != b.asked_pids.size()) return false;
        for (std::size_t k = 0; k < b.asked_pids.size(); ++k) {
            const auto& p = b.processes.processes[k];
            if (p.pid != b.asked_pids[k] || p.start_time != b.asked_starts[k] ||
                !is_watched_game_name(p.name) ||
                !commands::server_management::carries_tracking_marker(p, tracking_id(b.asked_rows[k])))
                return false;
        }
        for (std::size_t k = 0; k < b.asked_pids.size(); ++k) b.pids[b.asked_rows[k]] = b.asked_pids[k];
        return true;
    };
    if (matched_again()) return true;

    // One snapshot for every server of the pass, cut down to the game's own processes. A table that
    // cannot be read says nothing about the servers: taking it for "no process" would report every
    // running server as crashed.
    auto snapshot = source->snapshot(is_watched_game_name);
    if (!snapshot.ok()) {
        err("Failed to list processes for crash detection: " + snapshot.error());
        return false;
    }
    std::vector<const platform::ProcessInfo*> game_processes;
    for (const auto& p : snapshot->processes)
        if (is_watched_game_name(p.name)) game_processes.push_back(&p);
    // The last process of the table with a server's marker as one word is its process.
    std::vector<std::pair<std::string, LastMatch>> matches;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].profile) continue;
        const platform::ProcessInfo* found = nullptr;
        for (const auto* p : game_processes)
            if (commands::server_management::carries_tracking_marker(*p, tracking_id(i))) found = p;
        if (!found) continue;
        matches.emplace_back(tracking_id(i), LastMatch{found->pid, found->start_time});
        b.pids[i] = found->pid;
    }
    std::lock_guard l(shared_->m);
    shared_->last_matches = std::move(matches);
    return true;
}

}  // namespace vam
