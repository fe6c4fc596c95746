/*
 * Carries out one wipe from start to end: it reads the options, settles the backup folder, empties
 * the selected folders, wipes the enabled databases and closes with a summary. Operations holds
 * the state of that single run, and its steps return a status, so the first failing folder step
 * ends the run while database failures are gathered and reported at the end. Copies and dumps go
 * into a work folder that is renamed only in the last phase, so its name tells a finished backup
 * from a broken one. The free functions find the cluster folder and refuse one whose emptying
 * would take too much along.
 */
#include "services/server_wipe_scheduler_service/operations.hpp"

#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "database/backup_settings.hpp"
#include "database/server_wipe.hpp"
#include "ipc/event_list.hpp"
#include "logging/log.hpp"
#include "model/json.hpp"
#include "model/json_text.hpp"
#include "model/stored_json.hpp"
#include "platform/local_time.hpp"
#include "platform/os_error.hpp"
#include "services/database_wipe/mysql_wipe.hpp"
#include "services/server_wipe_scheduler_service/folders.hpp"
#include "services/server_wipe_scheduler_service/wipe_log.hpp"

namespace vam::wipe_operations {

namespace fs = std::filesystem;

// Gives none when the file is missing or unreadable, is not valid JSON, or has no text value for
// the argument. The caller cannot tell these cases apart and treats them alike, as a cluster that
// is not configured.
std::optional<std::string> find_cluster_dir_override(const std::string& install_path) {
    const fs::path file =
        fs::path(install_path) / "ShooterGame" / "Saved" / "Config" / "CommandLineArgs.json";
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    // With exceptions switched off, broken JSON comes back as a discarded value instead of
    // throwing, so it has to be checked before the document is searched.
    const Json doc = Json::parse(text.str(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    const auto args = doc.find("arguments");
    if (args == doc.end()) return std::nullopt;
    // Points into `doc`, so it is only usable while `doc` lives; the return copies the text out.
    const Json* value = nullptr;
    if (args->is_object()) {
        if (auto it = args->find("ClusterDirOverride"); it != args->end()) value = &*it;
    } else if (args->is_array()) {
        // The older layout: the first element of that name decides, enabled or not.
        for (const auto& a : *args) {
            if (!a.is_object()) continue;
            auto name = a.find("name");
            if (name == a.end() || !name->is_string() || *name != "ClusterDirOverride") continue;
            // The search stops at the first matching name even when that element has no value.
            // With a first entry lacking "value" and a second one holding "/c", the result is
            // none, not "/c".
            if (auto v = a.find("value"); v != a.end()) value = &*v;
            break;
        }
    }
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

namespace {

// True when `outer` is `inner` or one of its parents, by their absolute, normal forms.
bool holds(const fs::path& outer, const fs::path& inner) {
    // Links in the existing part of both paths are resolved first, so a folder reached through a
    // link is compared by its real place. Parts that do not exist yet are kept as written.
    std::error_code ec;
    auto o = fs::weakly_canonical(fs::absolute(outer, ec), ec).lexically_normal();
    auto i = fs::weakly_canonical(fs::absolute(inner, ec), ec).lexically_normal();
    auto oi = o.begin(), ii = i.begin();
    // Compares whole path components, not text. "/srv/a" holds "/srv/a/b", but not "/srv/ab",
    // because "a" and "ab" differ as components. When the inner path runs out first, as with
    // "/srv/a" against "/srv", the outer one is deeper and the answer is false.
    for (; oi != o.end(); ++oi, ++ii) {
        if (oi->empty()) continue;  // a trailing separator
        if (ii == i.end() || *oi != *ii) return false;
    }
    return true;
}

}  // namespace

// Guards the one folder whose path comes from a configuration value instead of being built below
// the installation. Only the direction "cluster contains the other" is refused: a cluster folder
// inside the installation passes, one above it does not.
bool usable_cluster_folder(const fs::path& cluster, const fs::path& install_path,
                           const std::optional<fs::path>& backup_folder) {
    if (cluster.empty() || !cluster.is_absolute()) return false;
    // Catches spellings that reduce to the root without touching the disk, such as "/x/..".
    if (cluster.lexically_normal() == cluster.root_path()) return false;
    std::error_code ec;
    // Catches a path that looks harmless as text but is a link leading to the root.
    if (fs::weakly_canonical(cluster, ec) == cluster.root_path()) return false;
    if (holds(cluster, install_path)) return false;
    // Emptying a folder that contains the backup would delete the copies this same run has made.
    if (backup_folder && holds(cluster, *backup_folder)) return false;
    return true;
}

namespace {

// The texts and numbers by which one folder step differs from another, so that a single routine
// can serve all of them. `not_found` takes the path, `backing_up` the destination, and `deleted`
// the file count and then the formatted size; the two error texts end in ": " because the cause is
// appended. The progress values rise in the order execute() runs the steps (20, 50, 70, 80, 85),
// followed by 90 for databases and 100 at the end; a new step needs a value that fits its place.
struct FolderStep {
    const char* name;   // the step's word in log lines ("logs", "SavedArks", ...)
    const char* title;  // its wipe log block
    const char* sub;    // backup sub-folder and folder name
    std::uint32_t progress;
    const char* message;
    const char* processing;
    const char* not_found;
    const char* backing_up;
    const char* backed_up;
    const char* deleted;
    const char* backup_error;
    const char* delete_error;
};

constexpr FolderStep kLogs{"logs",
                           "LOGS FOLDER",
                           "Logs",
                           20,
                           "Processing logs folder...",
                           "[WIPE] Processing logs folder...",
                           "[WIPE] Logs folder not found: {}",
                           "[WIPE] Backing up logs folder to {}...",
                           "[WIPE] Logs backed up successfully",
                           "[WIPE] Logs deleted successfully ({} files, {})",
                           "Failed to backup logs: ",
                           "Failed to delete logs: "};
// empty_folder() recognises this object by its address, so it must be passed by reference and not
// as a copy.
constexpr FolderStep kSavedArks{
    "SavedArks",
    "SAVED ARKS FOLDER",
    "SavedArks",
    50,
    "Processing SavedArks folder (world saves, player profiles, tribe profiles)...",
    "[WIPE] Processing SavedArks folder...",
    "[WIPE] SavedArks folder not found: {}",
    "[WIPE] Backing up SavedArks folder to {}...",
    "[WIPE] SavedArks backed up successfully",
    "[WIPE] SavedArks deleted successfully ({} files, {})",
    "Failed to backup SavedArks: ",
    "Failed to delete SavedArks: "};
constexpr FolderStep kCluster{"cluster",
                              "CLUSTER FOLDER",
                              "Cluster",
                              70,
                              "Processing cluster folder...",
                              "[WIPE] Processing cluster folder...",
                              "[WIPE] Cluster folder not found: {}",
                              "[WIPE] Backing up cluster folder to {}...",
                              "[WIPE] Cluster folder backed up successfully",
                              "[WIPE] Cluster folder contents deleted successfully ({} files, {})",
                              "Failed to backup cluster: ",
                              "Failed to delete cluster folder contents: "};
constexpr FolderStep kSaveGames{"SaveGames",
                                "SAVEGAMES FOLDER",
                                "SaveGames",
                                80,
                                "Processing SaveGames folder...",
                                "[WIPE] Processing SaveGames folder...",
                                "[WIPE] SaveGames folder not found: {}",
                                "[WIPE] Backing up SaveGames folder to {}...",
                                "[WIPE] SaveGames backed up successfully",
                                "[WIPE] SaveGames deleted successfully ({} files, {})",
                                "Failed to backup SaveGames: ",
                                "Failed to delete SaveGames: "};
constexpr FolderStep kCrashes{"Crashes",
                              "CRASHES FOLDER",
                              "Crashes",
                              85,
                              "Processing Crashes folder...",
                              "[WIPE] Processing Crashes folder...",
                              "[WIPE] Crashes folder not found: {}",
                              "[WIPE] Backing up Crashes folder to {}...",
                              "[WIPE] Crashes backed up successfully",
                              "[WIPE] Crashes deleted successfully ({} files, {})",
                              "Failed to backup Crashes: ",
                              "Failed to delete Crashes: "};

// The format is only known at run time, hence fmt::runtime. Texts without a placeholder are called
// with an empty value, which fmt ignores as a surplus argument.
void log_line(spdlog::level::level_enum level, const char* format, const std::string& value) {
    VAM_LOG_AT(level, kLogModule, fmt::runtime(format), value);
}

// Serves a single run: the totals, the log text and the database errors start empty and are never
// reset. It keeps a reference to the WipeRun, which must outlive it.
class Operations {
  public:
    explicit Operations(const WipeRun& run) : run_(run) {}

    // The options are parsed before anything is created or deleted, so unreadable options leave
    // the disk as it was. The backup folder is decided before the first folder step, since each
    // step copies into it. The collected wipe log is written out in finish() only; a run that ends
    // earlier leaves just its single log lines.
    Result<WipeOutcome> execute() {
        auto options = json_read_text<WipeOptions>(run_.schedule.wipe_options);
        if (!options.ok()) return err("Failed to parse wipe options: " + options.error());
        log_.header(local_now(), run_.schedule.profile_uuid, run_.profile.name,
                    database::schedule_display_name(run_.schedule.schedule_type), run_.session_id,
                    run_.wipe_id);
        VAM_TRY_VOID(decide_backup_folder());
        const fs::path saved = fs::path(run_.profile.install_path) / "ShooterGame" / "Saved";
        if (options->wipe_logs) VAM_TRY_VOID(folder_step(kLogs, saved / "Logs"));
        if (options->wipe_saved_arks) VAM_TRY_VOID(folder_step(kSavedArks, saved / "SavedArks"));
        if (options->wipe_cluster) VAM_TRY_VOID(cluster_step());
        if (options->wipe_save_games) VAM_TRY_VOID(folder_step(kSaveGames, saved / "SaveGames"));
        if (options->wipe_crashes) VAM_TRY_VOID(folder_step(kCrashes, saved / "Crashes"));
        VAM_TRY_VOID(databases(options->database_wipes));
        // Must come after the last destructive step and before finish(): when the work was cut in
        // the meantime, the run returns here and the backup keeps its ".incomplete" name.
        VAM_TRY_VOID(take_outcome());
        return finish();
    }

  private:
    const WipeRun& run_;
    WipeLog log_;
    // The wipe's backup folder as it is named once complete (what every text names), and the
    // name it has until then, "<wipe id>.incomplete".
    std::optional<fs::path> backup_folder_;
    std::optional<fs::path> work_folder_;
    // Totals of the emptied folders only; a folder is added once its deletion has succeeded, and
    // databases add nothing.
    std::uint64_t total_files_ = 0;
    std::uint64_t total_bytes_ = 0;
    std::vector<std::string> database_errors_;

    std::string local_now() const {
        return platform::format_tm(platform::to_local_tm(run_.service.clock()), "%Y-%m-%d %H:%M:%S");
    }

    // Asked at the start of each folder step and before each database, so a cut takes effect
    // between steps and does not interrupt a copy or deletion halfway. A run without a piece of
    // long work is never cut.
    Status not_cut() const {
        if (run_.work && run_.work->cut()) return err(run_.work->ended_text());
        return {};
    }

    // From here the wipe has its outcome: the end lets it finish and records nothing of it.
    Status take_outcome() const {
        if (!run_.work) return {};
        run_.work->hold_for_test();
        if (!run_.work->finish()) return err(run_.work->ended_text());
        return {};
    }

    // The stage is "deleting" for each call, even at 100; moving the session on to another stage
    // is left to the code that follows the wipe. A row that cannot be stored is an error and,
    // through the callers, ends the run.
    Status report(std::uint32_t progress, const std::string& message) {
        auto stored = database::update_wipe_session_progress(
            run_.conn, run_.session_id, database::wipe_stage::deleting, progress, message);
        if (!stored.ok()) return err("Failed to update progress: " + stored.error());
        // The event is built from the row as read back, so listeners see what is stored, not the
        // arguments. A failed read or push is ignored, because the stored progress is what counts.
        if (auto row = database::find_wipe_session(run_.conn, run_.session_id); row.ok())
            (void)ipc::emit::wipe_progress(
                run_.app, WipeProgressEvent{row->profile_uuid, row->progress_percentage, row->current_message,
                                            row->current_stage});
        return {};
    }

    // Leaves both folders unset when the schedule keeps no backup; later steps take that as the
    // sign to skip copies and dumps.
    Status decide_backup_folder() {
        if (!run_.schedule.backup_before_wipe) {
            log_.backup_disabled();
            return {};
        }
        auto configured = database::read_backups_directory(run_.conn);
        if (configured.ok() && !configured->empty()) {
            backup_folder_ = fs::path(*configured) / "automated_wipe_backups" / run_.wipe_id;
        } else {
            // Without a configured directory, the backup goes two levels above the installation:
            // "/srv/ark/server1" gives "/srv/Backups/automated_wipe_backups/<wipe id>".
            const fs::path install(run_.profile.install_path);
            const fs::path parent = install.parent_path();
            const fs::path grandparent = parent.parent_path();
            // Refuses an installation too close to the root to have two levels above it. For
            // "/server1" the parent is "/", which has no relative part, so the run stops before
            // anything is deleted.
            if (!install.has_relative_path() || parent == install || !parent.has_relative_path() ||
                grandparent == parent)
                return err("Failed to determine backup directory path");
            backup_folder_ = grandparent / "Backups" / "automated_wipe_backups" / run_.wipe_id;
        }
        // Only the work folder is created here. The final name must stay free for the rename at
        // the end.
        work_folder_ = incomplete_backup_folder(*backup_folder_);
        std::error_code ec;
        fs::create_directories(*work_folder_, ec);
        // It holds the server's saves and player databases: for the owner only.
        if (!ec) fs::permissions(*work_folder_, fs::perms::owner_all, fs::perm_options::replace, ec);
        if (ec) return err("Failed to create backup directory: " + platform::os_error_text(ec));
        log_.backup_enabled(backup_folder_->string());
        return {};
    }

    Status folder_step(const FolderStep& step, const fs::path& folder) {
        VAM_TRY_VOID(not_cut());
        log_line(spdlog::level::info, step.processing, "");
        VAM_TRY_VOID(report(step.progress, step.message));
        return empty_folder(step, folder);
    }

    // A missing or refused cluster folder is no failure: it is noted in the log and the remaining
    // steps still run.
    Status cluster_step() {
        VAM_TRY_VOID(not_cut());
        log_line(spdlog::level::info, kCluster.processing, "");
        VAM_TRY_VOID(report(kCluster.progress, kCluster.message));
        const auto cluster = find_cluster_dir_override(run_.profile.install_path);
        if (!cluster) {
            VAM_LOG_WARN(kLogModule, "[WIPE] ClusterDirOverride not configured, skipping cluster wipe");
            log_.cluster_not_configured();
            return {};
        }
        // Checked against the work folder, since that is where the copies lie at this moment.
        if (!usable_cluster_folder(*cluster, run_.profile.install_path, work_folder_)) {
            VAM_LOG_WARN(kLogModule, "[WIPE] ClusterDirOverride is not a usable cluster folder: {}",
                         *cluster);
            log_.cluster_not_configured();
            return {};
        }
        return empty_folder(kCluster, *cluster);
    }

    // Counts, copies, then deletes, in that order: the count is impossible afterwards, and a
    // failed copy returns before any file is removed. With backups disabled the copy is left out
    // and the deletion still happens.
    Status empty_folder(const FolderStep& step, const fs::path& folder) {
        const std::string path = folder.string();
        std::error_code ec;
        // A folder whose status cannot be read is handled like a missing one: a warning, a log
        // entry and a successful step.
        if (const auto st = fs::status(folder, ec); ec || !fs::exists(st)) {
            log_line(spdlog::level::warn, step.not_found, path);
            log_.folder_not_found(step.title, path);
            return {};
        }
        const bool saved_arks = &step == &kSavedArks;
        DirectoryStats stats;
        FileTally tally;
        if (saved_arks) {
            stats = directory_stats(folder);
            tally = {stats.total_bytes, stats.file_count()};
        } else {
            tally = count_files_recursive(folder);
        }
        std::optional<std::string> destination;
        if (backup_folder_) {
            // Log texts name the final folder, while the copy is written to the same sub-folder of
            // the work folder.
            destination = (*backup_folder_ / step.sub).string();
            log_line(spdlog::level::info, step.backing_up, *destination);
            if (auto copied = copy_directory_recursive(folder, *work_folder_ / step.sub); !copied.ok())
                return err(step.backup_error + copied.error());
        }
        if (saved_arks)
            log_.saved_arks_found(path, stats, destination);
        else
            log_.folder_found(step.title, path, tally, destination);
        if (backup_folder_) log_line(spdlog::level::info, step.backed_up, "");
        if (auto deleted = delete_directory_contents(folder); !deleted.ok())
            return err(step.delete_error + deleted.error());
        VAM_LOG_INFO(kLogModule, fmt::runtime(step.deleted), tally.files, format_byte_size(tally.bytes));
        total_files_ += tally.files;
        total_bytes_ += tally.bytes;
        return {};
    }

    // Disabled entries are dropped first, so the numbers in the log count enabled ones only: with
    // the second of three disabled, the third is logged as 2.
    Status databases(const std::vector<DatabaseWipeConfig>& all) {
        // Pointers into the caller's options, which execute() keeps alive until this returns.
        std::vector<const DatabaseWipeConfig*> entries;
        for (const auto& e : all)
            if (e.enabled) entries.push_back(&e);
        if (entries.empty()) return {};
        VAM_LOG_INFO(kLogModule, "[WIPE] Processing {} database configuration(s)...", entries.size());
        VAM_TRY_VOID(report(90, "Processing " + std::to_string(entries.size()) + " database(s)..."));
        log_.databases_heading();
        // Stays empty when the wipe keeps no backup.
        std::optional<fs::path> dump_folder;
        if (work_folder_) dump_folder = *work_folder_ / "Database";
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const auto& entry = *entries[i];
            const std::string label = database_wipe::wipe_label(entry);
            VAM_TRY_VOID(not_cut());
            VAM_LOG_INFO(kLogModule, "[WIPE] Processing database: {}", label);
            auto wiped = database_wipe::wipe_mysql_database(entry, dump_folder, run_.service.markers(),
                                                            run_.service.now_seconds());
            if (wiped.ok()) {
                log_.database_succeeded(i + 1, label, *wiped);
                // A skip arrives as a success whose text contains "Skipped:". It changes only the
                // log level and does not count as a database error, so rewording that text would
                // turn the warning into a normal completion line.
                if (wiped->find("Skipped:") != std::string::npos)
                    VAM_LOG_WARN(kLogModule, "[WIPE] Database {} skipped (concurrent wipe detected)", label);
                else
                    VAM_LOG_INFO(kLogModule, "[WIPE] Database wipe completed for: {}", label);
            } else {
                VAM_LOG_ERROR(kLogModule, "[WIPE] Failed to wipe database {}: {}", label, wiped.error());
                log_.database_failed(i + 1, label, wiped.error());
                database_errors_.push_back(label + ": " + wiped.error());
            }
        }
        log_.databases_end();
        return {};
    }

    // Every copy is whole (each file checked for its size) and every dump written or reported:
    // the backup takes its name. One that cannot keeps the name that says it is incomplete.
    void name_backup_complete() {
        if (!work_folder_) return;
        std::error_code ec;
        fs::rename(*work_folder_, *backup_folder_, ec);
        if (ec)
            VAM_LOG_ERROR(kLogModule, "[WIPE] Failed to name the backup complete, it stays at {}: {}",
                          work_folder_->string(), platform::os_error_text(ec));
    }

    Result<WipeOutcome> finish() {
        name_backup_complete();
        WipeOutcome outcome;
        // Two failures become "a: x; b: y"; with none the field stays unset, which is how callers
        // see a run without database errors.
        if (!database_errors_.empty()) {
            std::string joined;
            for (const auto& e : database_errors_) joined += (joined.empty() ? "" : "; ") + e;
            outcome.database_errors = joined;
        }
        log_.summary(total_files_, total_bytes_, outcome.database_errors.has_value(), local_now());
        // One entry of many lines; the wipe log is our own report, written whole.
        logging::module_logger(kLogModule)->info("[WIPE] Wipe log:\n" + log_.text());
        // Failing to keep the errors in the session is only logged; the returned outcome still
        // carries them.
        if (outcome.database_errors) {
            if (auto kept =
                    database::set_wipe_session_error(run_.conn, run_.session_id, *outcome.database_errors);
                !kept.ok())
                VAM_LOG_ERROR(kLogModule, "[WIPE] Failed to record the database errors of the wipe: {}",
                              kept.error());
        }
        VAM_TRY_VOID(report(100, "Wipe operations completed successfully"));
        VAM_LOG_INFO(kLogModule, "[WIPE] All wipe operations completed (Total: {})",
                     format_byte_size(total_bytes_));
        return outcome;
    }
};

}  // namespace

// Appends to the last name instead of adding a component, so ".../w1" becomes its sibling
// ".../w1.incomplete". With `/=` the work folder would lie inside the final one and could not be
// renamed to it.
fs::path incomplete_backup_folder(const fs::path& backup_folder) {
    fs::path p = backup_folder;
    p += ".incomplete";
    return p;
}

Result<WipeOutcome> execute_wipe_operations(const WipeRun& run) {
    return Operations(run).execute();
}

}  // namespace vam::wipe_operations
