/*
 * Deletes finished backup archives by age and by count, and at launch clears what unfinished
 * backups left behind. A start takes a ticket and spawns a schedule, which calls run_cleanup off
 * the coroutine until the running marker is cleared or a later start makes the ticket stale. Each
 * clean-up reads its settings afresh, then takes the folders under the backups directory one by
 * one: first the age rule, then the count rule on what remains. The launch functions at the end
 * need a context in which the service has already been built.
 */
#include "services/backup_cleanup_service.hpp"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "database/backup_settings.hpp"
#include "database/profiles.hpp"
#include "database/settings.hpp"
#include "ipc/event_list.hpp"
#include "ipc/events.hpp"
#include "services/backup_archive.hpp"
#include "utils/console.hpp"
#include "utils/zip_archive.hpp"

namespace vam {

namespace {

namespace fs = std::filesystem;
using Nanos = std::chrono::nanoseconds;

struct RunSettings {
    database::BackupCleanupSettings cleanup;
    std::string backups_directory;
};

// Both reads share one database guard, which is released on return, so the slow file work that
// follows does not hold the connection.
Result<RunSettings> read_settings(DbConn& db) {
    VAM_TRY(auto guard, db.lock_db());
    RunSettings s;
    VAM_TRY(s.cleanup, database::read_backup_cleanup_settings(*guard));
    VAM_TRY(s.backups_directory, database::read_backups_directory(*guard));
    return s;
}

// "zip" after the last "." exactly; a name whose only "." leads it has no extension.
bool is_backup_name(const std::string& name) {
    // "a.zip" passes; ".zip" (dot at 0), "a.ZIP" and "a.zip.partial" do not.
    const auto dot = name.rfind('.');
    return dot != std::string::npos && dot != 0 && name.compare(dot + 1, std::string::npos, "zip") == 0;
}

// Only finished archives count: an empty or cut file left by a killed backup must neither be kept
// in a good one's place nor be deleted as if it were one. Links are not ours to delete.
bool is_backup_file(const fs::directory_entry& entry) {
    // The name is tested first, so only files ending in ".zip" are opened for the soundness test.
    return is_backup_name(entry.path().filename().string()) && utils::zip_file_is_sound(entry.path());
}

struct Candidate {
    fs::path path;
    // Nanoseconds since the system clock's epoch, the same scale as the cutoff in run_cleanup.
    Nanos modified{};
    std::uint64_t size = 0;
};

// A folder's backup files in listing order, with their times and sizes.
Result<std::vector<Candidate>> list_backups(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return err("Failed to read profile backup directory: " + ec.message());
    std::vector<Candidate> out;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return err("Failed to read backup file entry: " + ec.message());
        if (!is_backup_file(*it)) continue;
        std::error_code mec;
        const auto written = fs::last_write_time(it->path(), mec);
        // The size is asked for only when the time was read, since a successful call would clear
        // the first error. One file that can't be examined fails the whole listing.
        const auto size = mec ? 0 : fs::file_size(it->path(), mec);
        if (mec) return err("Failed to get backup file metadata: " + mec.message());
        out.push_back(
            {it->path(),
             std::chrono::duration_cast<Nanos>(std::chrono::file_clock::to_sys(written).time_since_epoch()),
             static_cast<std::uint64_t>(size)});
    }
    // A failed increment turns the iterator into the end one and leaves the loop as a full listing
    // would. Without this test a half-read folder would pass as complete.
    if (ec) return err("Failed to read backup file entry: " + ec.message());
    return out;
}

}  // namespace

BackupCleanupService::BackupCleanupService(std::shared_ptr<DbConn> db, ipc::AppHandle app,
                                           MarkerManager markers)
    : db_(std::move(db)), app_(std::move(app)), markers_(std::move(markers)) {}

bool BackupCleanupService::is_running() const {
    return markers_.backup_cleanup_running->load();
}

Status BackupCleanupService::start() {
    LoopGeneration::Ticket ticket;
    {
        std::lock_guard l(start_m_);
        if (is_running()) return err("Backup cleanup service is already running");
        VAM_TRY(auto settings, read_settings(*db_));
        // Switching the setting on later does not begin a schedule by itself; start has to be
        // called again. Every failure returns before the marker is set, so a refused start leaves
        // the service stopped.
        if (!settings.cleanup.enabled) return err("Backup cleanup is disabled");
        markers_.backup_cleanup_running->store(true);
        ticket = generation_.start();
    }
    spawn(run_schedule(ticket), "backup cleanup schedule");
    print_line_out("Backup cleanup service started");
    (void)ipc::emit::backup_cleanup_service_started(app_, {});
    return {};
}

// Does not wait: a clean-up already under way runs to its end, since run_cleanup does not look at
// the marker.
void BackupCleanupService::stop() {
    markers_.backup_cleanup_running->store(false);
    print_line_out("Backup cleanup service stopped");
    (void)ipc::emit::backup_cleanup_service_stopped(app_, {});
}

// Both tests are needed. With a start at 0 s, a stop at 10 s and a new start at 20 s, the first
// schedule wakes at 30 s and finds the marker set again; only its stale ticket keeps it from
// acting beside the second.
bool BackupCleanupService::schedule_is_current(const LoopGeneration::Ticket& ticket) const {
    return is_running() && ticket.current();
}

awaitable<void> BackupCleanupService::run_schedule(LoopGeneration::Ticket ticket) {
    // Keeps the service alive across the waits, even if its other owners let go of it.
    auto self = shared_from_this();
    // Ticks are anchored at the start: one missed while a clean-up runs is delivered at the next wait.
    PeriodicSchedule schedule{period, MissedTicks::CatchUp, std::chrono::steady_clock::now()};
    co_await sleep_for(first_cleanup_delay);
    // A schedule replaced by a later start leaves the clean-ups to the new one.
    if (schedule_is_current(ticket)) {
        auto first = co_await blocking([self] { return self->run_cleanup(); });
        if (!first) print_line_err("Initial backup cleanup failed: " + first.error());
    }
    co_await run_periodically(
        std::move(schedule), [self, ticket] { return self->schedule_is_current(ticket); },
        [self] {
            // The error is dealt with here, so a failed run does not end the schedule and the next
            // tick tries again.
            auto done = self->run_cleanup();
            if (!done) {
                print_line_err("Backup cleanup failed: " + done.error());
                (void)ipc::emit::backup_cleanup_error(self->app_, {done.error()});
            }
        });
    print_line_out("Backup cleanup scheduler stopped");
}

Result<BackupCleanupTotals> BackupCleanupService::run_cleanup() {
    VAM_TRY(const RunSettings settings, read_settings(*db_));
    // Switched off while a schedule runs, the clean-up does nothing but the schedule lives on, so
    // switching it on again takes effect at the next tick.
    if (!settings.cleanup.enabled) return BackupCleanupTotals{0, 0};
    if (settings.backups_directory.empty()) return err("Backups directory not set");
    const fs::path root(settings.backups_directory);
    std::error_code ec;
    if (!fs::exists(root, ec)) return err("Backups directory does not exist");
    // A retention reaching past the clock's earliest time deletes nothing by age.
    const __int128 now = std::chrono::duration_cast<Nanos>(clock().time_since_epoch()).count();
    // A day is 8.64e13 ns, so 200,000 days come to 1.728e19, more than 64 bits hold; the sum is
    // done in 128 bits and the age rule dropped if the result does not fit. With 0 days the cutoff
    // is the present moment, and every backup written before it goes.
    const __int128 cut = now - static_cast<__int128>(settings.cleanup.retention_days) * 86400 * 1000000000;
    const bool age_rule = cut > std::numeric_limits<Nanos::rep>::min();
    const Nanos cutoff(age_rule ? static_cast<Nanos::rep>(cut) : 0);

    std::uint32_t count = 0;
    std::uint64_t bytes = 0;
    auto remove = [&](const Candidate& c, const char* done, const char* failed) {
        std::error_code rec;
        const std::string shown = c.path.string();
        // fs::remove returns false without an error when the file is already gone, hence the
        // message of its own. A failed deletion is logged and left out of the totals, and the run
        // goes on.
        if (!fs::remove(c.path, rec) || rec) {
            print_line_err(std::string(failed) + shown + ": " +
                           (rec ? rec.message() : "No such file or directory"));
            return;
        }
        ++count;
        bytes += c.size;
        print_line_out(std::string(done) + shown);
    };

    fs::directory_iterator it(root, ec);
    if (ec) return err("Failed to read backups directory: " + ec.message());
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return err("Failed to read directory entry: " + ec.message());
        std::error_code tec;
        // Files beside the profile folders are never touched, nor folders reached through a link.
        if (!fs::is_directory(it->symlink_status(tec)) || tec) continue;
        const fs::path folder = it->path();
        // A folder that can't be listed ends the whole run: earlier deletions stand, but no totals
        // or completion event follow.
        VAM_TRY(const auto backups, list_backups(folder));
        if (age_rule)
            for (const auto& c : backups)
                if (c.modified < cutoff) remove(c, "Deleted old backup: ", "Failed to delete old backup ");
        if (!settings.cleanup.max_backup_count_enabled) continue;
        // Listed anew so that files just deleted by age take no place in the count, while those
        // that could not be deleted still do.
        VAM_TRY(auto left, list_backups(folder));
        std::stable_sort(left.begin(), left.end(),
                         [](const Candidate& a, const Candidate& b) { return a.modified > b.modified; });
        // Newest come first, so the tail is the excess: with a maximum of 3 and 4 files left, only
        // index 3, the oldest, goes. A maximum of 0 removes them all.
        for (std::size_t i = settings.cleanup.max_backup_count; i < left.size(); ++i)
            remove(left[i],
                   "Deleted excess backup (enforcing max count): ", "Failed to delete excess backup ");
    }
    if (ec) return err("Failed to read directory entry: " + ec.message());
    if (count > 0) {
        print_line_out("Backup cleanup completed: " + std::to_string(count) + " backups removed, " +
                       std::to_string(bytes) + " bytes freed");
        (void)ipc::emit::backup_cleanup_completed(app_, {.cleaned_count = count,
                                                         .cleaned_size_bytes = bytes,
                                                         .retention_days = settings.cleanup.retention_days});
    }
    return BackupCleanupTotals{count, bytes};
}

void build_backup_cleanup_service(SetupContext& ctx) {
    auto db = ctx.open_background_connection("Failed to initialize backup cleanup database connection");
    ctx.manage(std::make_shared<BackupCleanupService>(db, ctx.app, ctx.markers));
}

// Works from the stored profiles' UUIDs, not from the folders on disk as run_cleanup does, so a
// folder without a profile is left alone. A failed read is only logged.
[[nodiscard]] awaitable<void> remove_backup_leftovers_at_launch(SetupContext ctx) {
    struct Folders {
        std::string backups_directory;
        std::vector<std::string> profile_uuids;
    };
    auto read = co_await with_db(ctx.get<DbConn>(), [](database::Connection& c) -> Result<Folders> {
        Folders out;
        VAM_TRY(out.backups_directory, database::read_backups_directory(c));
        VAM_TRY(auto profiles, database::get_all_profiles(c));
        for (auto& p : profiles) out.profile_uuids.push_back(std::move(p.uuid));
        return out;
    });
    if (!read.ok()) {
        print_line_err("Failed to look for the leftovers of unfinished backups: " + read.error());
        co_return;
    }
    if (read->backups_directory.empty()) co_return;
    co_await blocking([folders = std::move(read).value()] {
        for (const auto& uuid : folders.profile_uuids) {
            auto folder = backups::profile_backup_dir(folders.backups_directory, uuid);
            std::error_code ec;
            // A refused UUID, a missing folder or a link skips that profile alone; the others are
            // still handled.
            if (folder.ok() && fs::is_directory(fs::symlink_status(*folder, ec)))
                backups::remove_backup_leftovers(*folder);
        }
    });
}

[[nodiscard]] awaitable<void> start_backup_cleanup_at_launch(SetupContext ctx) {
    auto service = ctx.get<BackupCleanupService>();
    // start waits on a mutex and reads the database, so it runs through blocking. A switched-off
    // clean-up also comes back as an error here, and is reported on the ordinary output.
    auto started = co_await blocking([service] { return service->start(); });
    if (!started) print_line_out("Backup cleanup service not started: " + started.error());
}

}  // namespace vam
