// The two file and process steps of the crash response: ending every process of a server before it
// is restarted (the process library's kill first, then taskkill), and moving a crash-stack file
// into the logs folder's archived_crashes once it was recorded and alerted.
#include <filesystem>
#include <system_error>

#include "model/error_text.hpp"
#include "platform/child_process.hpp"
#include "platform/utf8.hpp"
#include "services/crash_detection_service.hpp"
#include "utils/process_match.hpp"
#include "utils/rcon_text.hpp"

namespace vam {

namespace {

namespace fs = std::filesystem;
// The process library's name in the kill lines, as the graceful shutdown prints it.
constexpr const char* kProcessReader = "procfs";

// Matches without regard to case: "ArkAscendedServer.exe" passes by its prefix, while "asaapi" may
// stand anywhere in the name. The process watch's own name test accepts only the two prefixes, so
// this one also lets in processes that the watch never takes for the server.
bool is_kill_candidate_name(std::string_view name) {
    const auto l = rcon_text::ascii_lower(name);
    return l.rfind("arkascendedserver", 0) == 0 || l.rfind("shootergame", 0) == 0 ||
           l.find("asaapi") != std::string::npos;
}

// One process chosen for killing; `name` is already in lower case and serves the log lines only,
// while the kills and the final check go by `pid`.
struct Pair {
    std::uint32_t pid;
    std::string name;
};

// Two entries give [(4120, "shootergame.exe"), (4188, "asaapi.exe")], and an empty list gives [].
std::string render_pairs(const std::vector<Pair>& pairs) {
    std::string out = "[";
    for (std::size_t i = 0; i < pairs.size(); ++i)
        out += (i ? ", (" : "(") + std::to_string(pairs[i].pid) + ", \"" + pairs[i].name + "\")";
    return out + "]";
}

}  // namespace

// Success is decided by reading the process table again at the end, not by what the kill calls
// reported. Both strings are taken by value because they are used after suspensions, when a
// caller's temporaries could be gone.
awaitable<Status> CrashDetectionService::kill_server_processes(std::string tracking_id,
                                                               std::string profile_name) {
    const auto& o = shared_->options;
    const std::string& name = profile_name;
    out("[CRASH DETECTION] Killing hung server process for: " + name + " (" + tracking_id + ")");
    // A name alone would also match the other servers on the machine; the tracking marker narrows
    // the list to processes of this one. The inner lambda holds its own copy of the id because it
    // runs through `blocking`.
    auto list = [&]() -> awaitable<std::vector<Pair>> {
        co_return co_await blocking([processes = o.processes, tracking_id] {
            std::vector<Pair> pairs;
            auto snap = processes->snapshot(is_kill_candidate_name);
            if (!snap.ok()) return pairs;
            for (const auto& p : snap->processes)
                if (is_kill_candidate_name(p.name) &&
                    commands::server_management::carries_tracking_marker(p, tracking_id))
                    pairs.push_back({p.pid, rcon_text::ascii_lower(p.name)});
            return pairs;
        });
    };
    const auto pairs = co_await list();
    // Finding nothing to kill counts as success, so a server that ended by itself does not fail
    // the call.
    if (pairs.empty()) {
        out("[CRASH DETECTION] No processes found for " + name + " - already terminated");
        co_return Status{};
    }
    out("[CRASH DETECTION] Found " + std::to_string(pairs.size()) + " process(es) to kill for " + name +
        ": " + render_pairs(pairs));
    bool all_killed = true;
    for (const auto& p : pairs) {
        const std::string who = p.name + " (PID: " + std::to_string(p.pid) + ")";
        out("[CRASH DETECTION] Killing " + who + " for " + name);
        const bool killed = co_await blocking([kill = o.kill_process, pid = p.pid] { return kill(pid); });
        if (killed) {
            out(std::string("[CRASH DETECTION] Successfully killed ") + who + " via " + kProcessReader);
            continue;
        }
        out(std::string("[CRASH DETECTION] ") + kProcessReader + " kill failed, trying taskkill for " + who);
        bool done = false;
        // Up to three attempts with a pause only between them: success on the third has waited
        // twice, and a third failure goes straight on to the error line.
        for (int k = 1; k <= 3 && !done; ++k) {
            platform::ChildCommand cmd("taskkill", {"/F", "/PID", std::to_string(p.pid)});
            cmd.timeout = o.taskkill_limit;
            auto run = co_await blocking([cmd] { return platform::run_child(cmd); });
            // Three outcomes are told apart: taskkill could not be run, it succeeded, or it ran
            // and failed or timed out. The first and last both use up an attempt.
            if (!run.ok()) {
                out("[CRASH DETECTION] Failed to execute taskkill for " + who + ": " + run.error());
            } else if (run->success()) {
                out("[CRASH DETECTION] taskkill succeeded for " + who + " on attempt " + std::to_string(k));
                done = true;
                break;
            } else {
                const std::string why =
                    run->timed_out
                        ? "timed out"
                        : std::string(trim_whitespace(platform::decode_utf8_lossy(run->stderr_text)));
                out("[CRASH DETECTION] taskkill attempt " + std::to_string(k) + " failed for " + who + ": " +
                    why);
            }
            if (k < 3) co_await sleep_for(o.taskkill_pause);
        }
        if (!done) {
            // One stubborn process does not stop the loop; the remaining ones still get their
            // kill. The flag only picks the closing message.
            err("[CRASH DETECTION] Failed to kill " + who + " for " + name);
            all_killed = false;
        }
    }
    // A killed process can stay in the table for a moment, so checking at once could report it as
    // still running.
    co_await sleep_for(o.kill_verify_wait);
    std::vector<Pair> still;
    {
        // Only pids from the first listing are looked up, so a process started since then does not
        // count as a survivor.
        auto snap = co_await blocking(
            [processes = o.processes] { return processes->snapshot(is_kill_candidate_name); });
        if (snap.ok())
            for (const auto& p : pairs)
                if (snap->find(p.pid)) still.push_back(p);
    }
    // The qualified name is needed: inside the class a plain `err` finds the member that writes a
    // log line, while this one builds the failed result.
    if (!still.empty())
        co_return vam::err("Failed to kill all processes for " + name +
                           ". Still running: " + render_pairs(still));
    if (all_killed)
        out("[CRASH DETECTION] All processes terminated successfully for " + name);
    else
        out("[CRASH DETECTION] Processes terminated for " + name + " (some may have exited on their own)");
    co_return Status{};
}

// The health check searches only the logs folder itself, not its subfolders, so a moved file no
// longer counts as fresh crash evidence.
awaitable<Status> CrashDetectionService::archive_crashstack(std::string install_path, std::string file_name) {
    co_return co_await blocking([this, install_path, file_name]() -> Status {
        const fs::path logs = fs::path(install_path) / "ShooterGame" / "Saved" / "Logs";
        const fs::path source = logs / file_name;
        std::error_code ec;
        if (!fs::exists(source, ec) || ec) return vam::err("Crashstack file not found: " + source.string());
        const fs::path folder = logs / "archived_crashes";
        if (!fs::exists(folder, ec)) {
            fs::create_directories(folder, ec);
            if (ec) return vam::err("Failed to create archive directory: " + ec.message());
        }
        const fs::path target = folder / file_name;
        // Rename is tried first since it moves the file in one step and replaces a target of the
        // same name. The copy below overwrites likewise, so both ways end with the same archive.
        fs::rename(source, target, ec);
        if (!ec) return Status{};
        ec.clear();
        fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
        if (ec) return vam::err("Failed to copy crashstack file: " + ec.message());
        fs::remove(source, ec);
        // The archive copy exists by now, so a failed delete is only logged and the call still
        // succeeds. The original then stays where the health check can find it while it is under
        // 300 seconds old.
        if (ec)
            err("[CRASH DETECTION] Warning: Failed to delete original crashstack file after copy: " +
                ec.message());
        return Status{};
    });
}

}  // namespace vam
