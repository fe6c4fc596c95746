// The copy of the shared server cache into one installation: one profile at a time in the whole
// application, in the order they joined, each copy verified by the build ids of the two manifests.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "database/profiles.hpp"
#include "database/settings.hpp"
#include "logging/log.hpp"
#include "model/error_text.hpp"
#include "platform/child_process.hpp"
#include "services/auto_update_service.hpp"
#include "utils/install_paths.hpp"

namespace vam {

namespace {

namespace fs = std::filesystem;

constexpr const char* kAutoUpdateServiceCopyQueueLog = "services::auto_update_service";
constexpr int kAttempts = 3;
// Waiting, copying and retrying share this one stage; only the message beside it changes.
constexpr const char* kStageUpdatingGame = "updating_game";

const char* flag(bool b) {
    return b ? "true" : "false";
}

// One robocopy run; below 8 is a success. `changed` becomes true when the run may have replaced
// files: its code says files were copied (also beside a failure), or it was stopped midway.
Status run_robocopy(const std::string& source, const std::string& destination,
                    std::chrono::milliseconds limit, bool& changed) {
    VAM_LOG_INFO(kAutoUpdateServiceCopyQueueLog, "[AUTO-UPDATE] Starting robocopy from {} to {}", source,
                 destination);
    // The Saved folder and the two named files belong to the single installation and are left out
    // of the copy. /XO also leaves a destination file alone when the cache holds an older one.
    // Nothing here mirrors or purges, so extra files in the installation stay.
    platform::ChildCommand cmd(
        "robocopy", {source, destination, "/E", "/XO", "/R:3", "/W:10", "/MT:8", "/NP", "/NFL", "/NDL", "/XD",
                     "ShooterGame\\Saved", "/XF", "run.cmd", "CommandLineArgs.json"});
    cmd.timeout = limit;
    auto out = platform::run_child(cmd);
    // The run gave no result to judge, so changed keeps the caller's value.
    if (!out.ok()) {
        VAM_LOG_ERROR(kAutoUpdateServiceCopyQueueLog,
                      "[AUTO-UPDATE] Failed to execute robocopy command (source: {}, destination: {}): {}",
                      source, destination, out.error());
        return err("Failed to execute robocopy: " + out.error());
    }
    if (out->timed_out) {
        changed = true;
        const std::string text =
            "Robocopy did not finish within " +
            std::to_string(std::chrono::duration_cast<std::chrono::minutes>(limit).count()) +
            " minutes and was stopped";
        VAM_LOG_ERROR(kAutoUpdateServiceCopyQueueLog, "[AUTO-UPDATE] {} (source: {}, destination: {})", text,
                      source, destination);
        return err(text);
    }
    // A child ended by a signal has no code of its own: it counts as a failure.
    const int code = out->exit_code.value_or(-1);
    // Robocopy's exit code is a set of bits, and bit 1 means that files were copied. Code 3 is a
    // success with changes, 9 a failure with changes, 8 a failure without copied files. With no
    // code at all, changes are assumed.
    if (code < 0 || (code & 1)) changed = true;
    VAM_LOG_INFO(kAutoUpdateServiceCopyQueueLog, "[AUTO-UPDATE] Robocopy completed with exit code: {}", code);
    if (!trim_whitespace(out->stdout_text).empty())
        VAM_LOG_DEBUG(kAutoUpdateServiceCopyQueueLog, "[AUTO-UPDATE] Robocopy stdout: {}", out->stdout_text);
    if (!trim_whitespace(out->stderr_text).empty())
        VAM_LOG_WARN(kAutoUpdateServiceCopyQueueLog, "[AUTO-UPDATE] Robocopy stderr: {}", out->stderr_text);
    // Zero is a success too: the installation already matched and nothing had to be copied.
    if (code >= 0 && code <= 7) return {};
    VAM_LOG_ERROR(kAutoUpdateServiceCopyQueueLog,
                  "[AUTO-UPDATE] Robocopy failed with exit code {} (source: {}, destination: {}). Stderr: {}",
                  code, source, destination, out->stderr_text);
    return err("Robocopy failed with exit code " + std::to_string(code) + ". Stderr: " + out->stderr_text);
}

// A good exit code from robocopy is not taken as proof. The copy counts only when the
// installation's manifest exists and names the same build as the cache; an unreadable manifest on
// either side fails the attempt.
Status verify_copy(const fs::path& cache_manifest, const fs::path& server_manifest,
                   const std::string& destination) {
    std::error_code ec;
    // With the error_code form a failed lookup does not throw; it counts as a missing manifest.
    if (!fs::exists(server_manifest, ec)) {
        VAM_LOG_ERROR(kAutoUpdateServiceCopyQueueLog,
                      "[AUTO-UPDATE] Server manifest not found after file copy (server_manifest: {}, "
                      "install_path: {})",
                      server_manifest.string(), destination);
        return err(std::string("Server manifest not found after copy"));
    }
    auto cache_id = auto_update::read_manifest_build_id(cache_manifest);
    if (!cache_id.ok()) {
        VAM_LOG_ERROR(kAutoUpdateServiceCopyQueueLog,
                      "[AUTO-UPDATE] Failed to extract cache build ID during verification (cache_manifest: "
                      "{}): {}",
                      cache_manifest.string(), cache_id.error());
        return err(cache_id.take_error());
    }
    auto server_id = auto_update::read_manifest_build_id(server_manifest);
    if (!server_id.ok()) {
        VAM_LOG_ERROR(kAutoUpdateServiceCopyQueueLog,
                      "[AUTO-UPDATE] Failed to extract server build ID during verification (server_manifest: "
                      "{}): {}",
                      server_manifest.string(), server_id.error());
        return err(server_id.take_error());
    }
    // Compared as text, not through build_id_number(), where two different malformed ids would
    // both become 0 and look equal.
    if (*cache_id != *server_id) {
        VAM_LOG_ERROR(kAutoUpdateServiceCopyQueueLog,
                      "[AUTO-UPDATE] Build ID mismatch after copy (cache_build_id: {}, server_build_id: {}, "
                      "install_path: {})",
                      *cache_id, *server_id, destination);
        return err("Build ID mismatch after copy. Expected: " + *cache_id + ", Got: " + *server_id);
    }
    VAM_LOG_INFO(kAutoUpdateServiceCopyQueueLog,
                 "[AUTO-UPDATE] Game update verified successfully (build: {}, install_path: {})", *cache_id,
                 destination);
    return {};
}

}  // namespace

// Takes the profile out of the queue and, if it holds the slot, frees that as well. For a profile
// with neither it changes nothing, so calling it twice does no harm. This overload wakes nobody;
// the one below does.
void AutoUpdateService::release_copy_slot(Locked<FileCopyQueue>& queue, const std::string& profile_uuid) {
    auto g = queue.lock();
    if (!g.ok()) return;
    auto& q = **g;
    const auto before = q.queue.size();
    std::erase(q.queue, profile_uuid);
    const bool was_in_queue = q.queue.size() != before;
    const bool was_copying = q.copying == profile_uuid;
    // Cleared only for the holder itself, so a waiting profile that leaves does not free the slot
    // under another profile's running copy.
    if (was_copying) q.copying.reset();
    if (was_copying || was_in_queue)
        VAM_LOG_INFO(kAutoUpdateServiceCopyQueueLog,
                     "[FILE-COPY-QUEUE] Released {} (was_copying: {}, was_in_queue: {}). Queue length: {}",
                     profile_uuid, flag(was_copying), flag(was_in_queue), q.queue.size());
}

void AutoUpdateService::release_copy_slot(const std::string& profile_uuid) {
    release_copy_slot(file_copy_queue, profile_uuid);
    // Sent after the queue lock has been dropped, and also when nothing was released. Waiters look
    // at the queue again after waking, so an extra wake costs one look.
    copy_slot_released.notify();
}

namespace {

// Resolved once per update, before queueing, so every attempt copies and verifies the same places.
// The first two feed the robocopy command line, the manifests feed verify_copy().
struct CopyPaths {
    std::string source;
    std::string destination;
    fs::path cache_manifest;
    fs::path server_manifest;
};

// Where the game files come from (the shared cache) and where they go (the installation).
[[nodiscard]] awaitable<Result<CopyPaths>> copy_paths_of(AutoUpdateService& s,
                                                         const std::string& profile_uuid) {
    auto profiles =
        co_await with_db(s.db, [](database::Connection& c) { return database::get_all_profiles(c); });
    if (!profiles.ok()) {
        VAM_LOG_ERROR(kAutoUpdateServiceCopyQueueLog,
                      "[AUTO-UPDATE] {} Failed to list profiles when performing game update: {}",
                      s.profile_label(profile_uuid), profiles.error());
        co_return err(profiles.take_error());
    }
    std::optional<Profile> profile;
    for (auto& p : *profiles)
        if (p.uuid == profile_uuid) profile = std::move(p);
    if (!profile) {
        VAM_LOG_ERROR(kAutoUpdateServiceCopyQueueLog,
                      "[AUTO-UPDATE] {} Profile not found when performing game update",
                      s.profile_label(profile_uuid));
        co_return err(std::string("Profile not found"));
    }
    auto cache_dir = co_await with_db(s.db, [](database::Connection& c) -> Result<std::string> {
        auto v = database::read_setting(c, "cache_directory");
        if (!v.ok()) return err(v.take_error());
        return v->has_value() ? (*v)->value : std::string();
    });
    if (!cache_dir.ok()) {
        VAM_LOG_ERROR(kAutoUpdateServiceCopyQueueLog,
                      "[AUTO-UPDATE] {} Failed to get cache directory when performing game update: {}",
                      s.profile_label(profile_uuid), cache_dir.error());
        co_return err(cache_dir.take_error());
    }
    // The copied tree and the cache manifest hang from the same folder, so the build id checked
    // later is that of the files copied.
    const fs::path source_path = fs::path(*cache_dir) / "ark_server";
    co_return CopyPaths{source_path.string(), profile->install_path,
                        source_path / "steamapps" / "appmanifest_2430930.acf",
                        utils::server_manifest_path(profile->install_path)};
}

Status join_copy_queue(AutoUpdateService& s, const std::string& profile_uuid) {
    auto g = s.file_copy_queue.lock();
    if (!g.ok()) return err("Failed to lock the file-copy queue: " + g.error());
    auto& q = (*g)->queue;
    // Joining twice keeps the first place: an overlapping request of the same profile neither
    // moves it back nor adds a second entry.
    if (std::find(q.begin(), q.end(), profile_uuid) == q.end()) {
        q.push_back(profile_uuid);
        VAM_LOG_INFO(kAutoUpdateServiceCopyQueueLog, "[FILE-COPY-QUEUE] Added {} to queue. Queue length: {}",
                     profile_uuid, q.size());
    }
    return {};
}

// Waits until this profile is first in the queue and no copy runs, then holds the copy slot.
[[nodiscard]] awaitable<Status> wait_for_copy_slot(AutoUpdateService& s, const std::string& profile_uuid,
                                                   const std::function<bool()>& cancelled) {
    for (;;) {
        // Tested on every turn. Leaving the queue matters as much as returning, because a
        // cancelled profile left at the front would block those behind it.
        if (cancelled()) {
            s.release_copy_slot(profile_uuid);
            co_return err(std::string("Update was cancelled"));
        }
        // Read before the queue is looked at. A release between that look and the wait then has a
        // newer generation than seen and ends the wait at once; read later, it would go unnoticed
        // until the poll period ran out.
        const auto seen = s.copy_slot_released.generation();
        {
            // The lock ends with this block, so it is not held across the wait below, when other
            // profiles need the queue to join or release.
            auto g = s.file_copy_queue.lock();
            if (!g.ok()) co_return err("Failed to lock the file-copy queue: " + g.error());
            auto& q = **g;
            if (q.copying == profile_uuid) co_return Status{};  // an overlapping request of the same profile
            // Released meanwhile (the session ended): waiting on would wait for ever.
            if (std::find(q.queue.begin(), q.queue.end(), profile_uuid) == q.queue.end())
                co_return err(std::string("Removed from the file-copy queue"));
            // The holder stays at the front while it copies. With A copying and B behind it the
            // queue is A, B; the release removes A and clears copying, and only then does B pass
            // both tests.
            if (q.queue.front() == profile_uuid && !q.copying) {
                q.copying = profile_uuid;
                VAM_LOG_INFO(kAutoUpdateServiceCopyQueueLog,
                             "[FILE-COPY-QUEUE] Profile {} acquired copy lock", profile_uuid);
                co_return Status{};
            }
        }
        // A release wakes the waiters at once; the look every poll period stays as a fallback.
        co_await s.copy_slot_released.wait(seen, s.timings.queue_poll);
    }
}

// One robocopy of the cache into the installation, then its check by build id; the error text
// of a failed attempt is the one the last attempt reports.
[[nodiscard]] awaitable<Status> copy_attempt(AutoUpdateService& s, const std::string& profile_uuid,
                                             const CopyPaths& paths, int attempt,
                                             std::shared_ptr<std::atomic<bool>> files_changed) {
    // The cache is not read while a check or an installation writes into it.
    auto cache_guard = co_await s.cache_update_lock->lock();
    // The lambda owns copies of the paths and of the shared flag, so the blocking work does not
    // reach into this coroutine's variables.
    auto copied = co_await blocking([source = paths.source, destination = paths.destination,
                                     limit = s.timings.robocopy_limit, files_changed] {
        bool changed = false;
        auto r = run_robocopy(source, destination, limit, changed);
        // Recorded before the outcome is looked at, so a failed run that replaced files still
        // counts. The flag is only ever raised here: a later attempt that copies nothing does not
        // take it back. Callers may pass none.
        if (changed && files_changed) files_changed->store(true);
        return r;
    });
    if (!copied.ok()) {
        VAM_LOG_ERROR(kAutoUpdateServiceCopyQueueLog,
                      "[AUTO-UPDATE] {} Game file copy failed (attempt: {}/{}): {}",
                      s.profile_label(profile_uuid), attempt, kAttempts, copied.error());
        co_return err("Failed to copy server files: " + copied.error());
    }
    // The cache lock is still held, so the cache manifest read here belongs to the files just
    // copied. Without it an installation could change the build in between and cause a false
    // mismatch.
    auto verified = co_await blocking(
        [paths] { return verify_copy(paths.cache_manifest, paths.server_manifest, paths.destination); });
    // Let go as soon as both manifests are read; what follows only reports the outcome.
    cache_guard.release();
    if (!verified.ok()) {
        VAM_LOG_ERROR(kAutoUpdateServiceCopyQueueLog,
                      "[AUTO-UPDATE] {} Game file verification failed (attempt: {}/{}): {}",
                      s.profile_label(profile_uuid), attempt, kAttempts, verified.error());
        co_return err("File verification failed: " + verified.error());
    }
    co_return Status{};
}

}  // namespace

// Resolves the paths, queues, waits for the slot and then makes up to kAttempts attempts, each a
// copy followed by its verification. The first verified attempt ends it with success.
// files_changed can be set even when the whole call fails, which tells the caller that the
// installation may no longer be as it was.
awaitable<Status> AutoUpdateService::copy_cache_to_server(std::string profile_uuid,
                                                          std::shared_ptr<UpdateRun> run,
                                                          std::shared_ptr<std::atomic<bool>> files_changed) {
    // Without a run there is nothing to cancel, and the test stays false. The reference is to this
    // coroutine's own parameter, which lives as long as the coroutine.
    const std::function<bool()> cancelled = [&run] { return run && run->cancel_requested.load(); };
    // Done before joining, so an unknown profile or a failed database read ends the update without
    // a place in the queue being taken.
    VAM_CO_TRY(const CopyPaths paths, co_await copy_paths_of(*this, profile_uuid));
    VAM_CO_TRY_VOID(
        co_await set_stage(profile_uuid, kStageUpdatingGame, "Waiting in queue to copy files..."));
    VAM_CO_TRY_VOID(join_copy_queue(*this, profile_uuid));
    VAM_CO_TRY_VOID(co_await wait_for_copy_slot(*this, profile_uuid, cancelled));
    VAM_CO_TRY_VOID(co_await set_stage(profile_uuid, kStageUpdatingGame, "Copying updated files..."));

    std::string last_error;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        if (attempt > 1) {
            VAM_LOG_INFO(kAutoUpdateServiceCopyQueueLog,
                         "[AUTO-UPDATE] {} Retry attempt {} of {} for copying files",
                         profile_label(profile_uuid), attempt, kAttempts);
            VAM_CO_TRY_VOID(co_await set_stage(profile_uuid, kStageUpdatingGame,
                                               "Retrying file copy (attempt " + std::to_string(attempt) +
                                                   "/" + std::to_string(kAttempts) + ")..."));
            // The copy slot stays held during the pause, so other profiles keep waiting. The cache
            // lock does not: each attempt takes it anew, and a check or an installation may use
            // the cache in between.
            co_await sleep_for(timings.copy_retry_pause);
        }
        // Placed after the pause so that a cancel during it prevents the next copy. A running
        // attempt is not interrupted by a cancel, and if it succeeds the function still reports
        // success.
        if (cancelled()) {
            release_copy_slot(profile_uuid);
            co_return err(std::string("Update was cancelled"));
        }
        auto copied = co_await copy_attempt(*this, profile_uuid, paths, attempt, files_changed);
        if (!copied.ok()) {
            // Only the latest failure is kept; the earlier ones appear in the log alone.
            last_error = copied.take_error();
            continue;
        }
        VAM_LOG_INFO(kAutoUpdateServiceCopyQueueLog,
                     "[AUTO-UPDATE] {} Successfully copied and verified game files (attempt: {})",
                     profile_label(profile_uuid), attempt);
        // Called while this profile still holds the slot, thus before the next one in the queue
        // can begin its copy.
        files_verified(profile_uuid);
        release_copy_slot(profile_uuid);
        co_return Status{};
    }
    // Reached only after every attempt has failed. The texts nest: "Failed to copy files after 3
    // attempts. Last error: Failed to copy server files: Robocopy failed with exit code 8",
    // followed by what robocopy wrote to stderr.
    release_copy_slot(profile_uuid);
    VAM_LOG_ERROR(kAutoUpdateServiceCopyQueueLog,
                  "[AUTO-UPDATE] {} All game file copy attempts failed (attempts: {}): Last error: {}",
                  profile_label(profile_uuid), kAttempts, last_error);
    co_return err("Failed to copy files after " + std::to_string(kAttempts) +
                  " attempts. Last error: " + last_error);
}

}  // namespace vam
