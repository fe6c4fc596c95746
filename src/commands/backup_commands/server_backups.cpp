// The server backup commands: make, list, restore, delete and open archives.
#include <algorithm>
#include <fstream>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/backup_commands.hpp"
#include "commands/cmdline_commands/support.hpp"
#include "database/profiles.hpp"
#include "logging/log.hpp"
#include "platform/file_manager.hpp"
#include "platform/file_times.hpp"
#include "platform/local_time.hpp"
#include "platform/os_error.hpp"
#include "platform/shared_read.hpp"
#include "utils/atomic_write.hpp"
#include "utils/install_paths.hpp"
#include "utils/path_component.hpp"
#include "utils/process_match.hpp"
#include "utils/time.hpp"
#include "utils/zip_archive.hpp"

namespace vam::commands::backup_commands {

namespace fs = std::filesystem;

namespace {

// The search resumes after the inserted text, so a replacement that contains `from` is not matched
// again. With an empty `to` it resumes at the cut itself: "backup_backup_1" without "backup_"
// becomes "backup_1" and then "1". `from` must not be empty, since an empty text is found at every
// position and the loop would not end.
void replace_all_in(std::string& s, std::string_view from, std::string_view to) {
    for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
        s.replace(at, from.size(), to);
}

// The description stored in a backup's metadata entry, when it has one. The entry is the
// archive's last; an archive whose metadata cannot be read is still listed, without one.
std::optional<std::string> stored_backup_description(const fs::path& archive_path) {
    auto archive = utils::ZipArchive::open_file(archive_path);
    if (!archive.ok()) return std::nullopt;
    // Walks from the last entry to the first, because the metadata is normally the last one and is
    // then found at the first step. The test runs before the decrement, so with 3 entries `i`
    // takes 2, 1, 0 and an empty archive skips the loop without the unsigned index wrapping.
    for (std::size_t i = archive->entry_count(); i-- > 0;) {
        auto entry = archive->entry(i);
        if (!entry.ok() || entry->name != "backup_metadata.json") continue;
        // The writer's document is a few hundred bytes; anything far larger is not one of ours.
        if (entry->size > 64 * 1024) return std::nullopt;
        auto text = archive->read_entry(i);
        if (!text.ok()) return std::nullopt;
        // With exceptions switched off, broken JSON gives a discarded value. That is not an
        // object, so it ends in the same "no description" as a document of the wrong shape.
        const auto doc = nlohmann::json::parse(*text, nullptr, false);
        if (!doc.is_object()) return std::nullopt;
        const auto found = doc.find("description");
        if (found == doc.end() || !found->is_string()) return std::nullopt;
        return found->get<std::string>();
    }
    return std::nullopt;
}

// What the list, restore and delete commands need to know about a profile. tracking_id stays empty
// when there is no row, and an empty one makes the restore skip its check for a running server.
struct ProfileFolder {
    std::string name;
    std::string tracking_id;
    std::string backups_directory;
    // None when no profile row has the uuid.
    std::optional<std::string> install_path;
};

// The profile's name for the log tag and the backups directory, read under one hold of the lock.
[[nodiscard]] awaitable<Result<ProfileFolder>> read_profile_folder(Db db, const std::string& command,
                                                                   const std::string& profile_uuid) {
    // `command` and `profile_uuid` are references, so a caller has to await this in the same
    // expression that makes the arguments; a name passed as a literal lives just that long. The
    // lambdas take their own copies.
    co_return co_await with_db(
        db.ptr,
        [profile_uuid](database::Connection& c) -> Result<ProfileFolder> {
            ProfileFolder out;
            out.name = database::get_profile_name(c, profile_uuid);
            // A missing row is no error at this point. Listing and deleting go on with the uuid
            // alone, while the restore refuses later because install_path is none. Failing to read
            // the backups directory does end all three.
            if (auto row = database::find_profile_by_uuid(c, profile_uuid)) {
                out.tracking_id = row->tracking_id;
                out.install_path = row->install_path;
            }
            auto dir = database::read_backups_directory(c);
            if (!dir.ok()) {
                VAM_LOG_ERROR(kLogTarget, "[BACKUP] Failed to get backups directory: {}", dir.error());
                return err(dir.take_error());
            }
            out.backups_directory = std::move(*dir);
            return out;
        },
        [command](const std::string& e) {
            VAM_LOG_ERROR(kLogTarget, "[BACKUP] Database lock error in {}: {}", command, e);
        });
}

std::string db_tag(const ProfileFolder& p, const std::string& uuid) {
    return "[" + p.name + " (" + uuid + ")]";
}

// Both name one folder once written the same way: "." and ".." steps and a closing separator
// do not count.
bool same_folder(const std::string& a, const std::string& b) {
    // The comparison is on text alone: no disk access, no links resolved, and upper and lower case
    // differ. "srv/a/../b/" and "srv/b" both become "srv/b" and match. The loop that strips
    // separators stops at one character, so a bare root does not turn into an empty text.
    auto plain = [](const std::string& p) {
        std::string s = fs::path(p).lexically_normal().string();
        while (s.size() > 1 && (s.back() == '/' || s.back() == '\\')) s.pop_back();
        return s;
    };
    return plain(a) == plain(b);
}

// Case matters and the last dot decides: "a.tar.zip" passes, "a.ZIP" does not. A name whose only
// dot comes first, such as ".zip", counts as having no extension.
bool has_zip_extension(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;
    return name.substr(dot + 1) == "zip";
}

// Writes one entry beside `dest`, so that a damaged entry (size or CRC wrong) leaves the old file.
Status extract_entry(const utils::ZipArchive& archive, std::size_t index, const std::string& name,
                     const fs::path& dest) {
    std::error_code ec;
    fs::create_directories(dest.parent_path(), ec);
    if (ec) {
        VAM_LOG_ERROR(kLogTarget, "[BACKUP] Failed to create directory {}: {}", dest.parent_path().string(),
                      platform::os_error_text(ec));
        return err("Failed to create directory: " + platform::os_error_text(ec));
    }
    // The bytes go to a temporary file first, and `dest` is replaced only after the whole entry
    // has been read and written. restore_archive checks this same temporary path for links
    // beforehand, so both places must take it from temp_path_for.
    const fs::path temp = utils::temp_path_for(dest);
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) {
        const std::string e = platform::os_error_text(errno);
        VAM_LOG_ERROR(kLogTarget, "[BACKUP] Failed to create output file {}: {}", dest.string(), e);
        return err("Failed to create output file: " + e);
    }
    auto copied = archive.read_entry(index, [&out](std::string_view piece) -> Status {
        out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        if (!out) return err(platform::os_error_text(errno));
        return {};
    });
    // Closing comes before the replacement for two reasons: it flushes the last buffered bytes, so
    // a disk that fills up at the end still shows in the stream's state, and Windows may refuse to
    // move a file that is still open.
    out.close();
    if (copied.ok() && !out) copied = err(platform::os_error_text(errno));
    if (copied.ok()) copied = utils::replace_file_with_retry(dest, temp, std::nullopt);
    // One exit for a failed read, write, close or replacement. The result of removing the
    // temporary file is ignored, so the caller gets the error that came first.
    if (!copied.ok()) {
        fs::remove(temp, ec);
        VAM_LOG_ERROR(kLogTarget, "[BACKUP] Failed to extract file {}: {}", name, copied.error());
        return err("Failed to extract file: " + copied.error());
    }
    return {};
}

// rfind with position 0 can match only at the start, so these are prefix tests, while
// "CommandLineArgs.json" has to be the whole name. Under "saved_arks", "SavedArks/x" is kept and
// "WindowsServer/Game.ini" dropped. Any scope other than the three named ones, "all" included,
// keeps every entry, even those outside the three groups.
bool scope_keeps(const std::string& scope, const std::string& name) {
    const bool saved_arks = name.rfind("SavedArks/", 0) == 0;
    const bool save_games = name.rfind("SaveGames/", 0) == 0;
    const bool config = name.rfind("WindowsServer/", 0) == 0 || name == "CommandLineArgs.json";
    if (scope == "config_only") return config;
    if (scope == "saved_arks") return saved_arks;
    if (scope == "save_games") return save_games;
    return true;
}

// A restore the end cuts stops before its next file.
Status restore_archive(const fs::path& path, const std::string& scope, const fs::path& install,
                       const LongWorkRegistry::Guard& work) {
    VAM_LOG_INFO(kLogTarget, "[BACKUP] Opening backup archive: {}", path.string());
    {
        // Opens the file once just to get the system's own reason when it cannot be opened, before
        // the zip reader tries. The block ends the probe's life, so it is gone when the archive is
        // opened.
        auto probe = platform::open_shared_read(path, true);
        if (!probe.file) {
            VAM_LOG_ERROR(kLogTarget, "[BACKUP] Failed to open backup file {}: {}", path.string(),
                          probe.failure.text);
            return err("Failed to open backup file: " + probe.failure.text);
        }
    }
    auto archive = utils::ZipArchive::open_file(path);
    if (!archive.ok()) {
        VAM_LOG_ERROR(kLogTarget, "[BACKUP] Failed to read backup archive: {}", archive.error());
        return err("Failed to read backup archive: " + archive.error());
    }
    VAM_LOG_INFO(kLogTarget, "[BACKUP] Restoring with scope: {}", scope);
    const fs::path saved = utils::saved_dir(install);
    const fs::path config = utils::config_dir(install);
    // One archive entry and the places it goes to. `index` is the entry's position in the archive,
    // which read_entry needs; `targets` holds one path, or two for an INI that is also staged.
    struct Planned {
        std::size_t index;
        std::string name;
        std::vector<fs::path> targets;
    };
    // Every entry is judged before the first byte is written: its place, the links on its way,
    // and the room all of them need together.
    std::vector<Planned> plan;
    for (std::size_t i = 0; i < archive->entry_count(); ++i) {
        auto entry = archive->entry(i);
        // An entry that cannot be read ends the whole restore, unlike in
        // stored_backup_description, which passes over it. Nothing has been written at this point.
        if (!entry.ok()) {
            VAM_LOG_ERROR(kLogTarget, "[BACKUP] Failed to read archive entry {}: {}", i, entry.error());
            return err("Failed to read archive entry: " + entry.error());
        }
        const std::string& name = entry->name;
        // Directory entries need no work of their own, because extract_entry creates the parents
        // of each file. An empty directory in the archive is therefore not restored.
        if (name == "backup_metadata.json" || entry->is_dir) continue;
        // This has to come before the name is joined to a folder below. Such an entry is left out
        // with a warning and the rest of the restore goes on, whereas a link on the way refuses
        // the restore as a whole.
        if (!utils::zip_path_is_contained(name)) {
            VAM_LOG_WARN(kLogTarget, "[BACKUP] Skipping archive entry outside the installation: {}", name);
            continue;
        }
        if (!scope_keeps(scope, name)) {
            VAM_LOG_DEBUG(kLogTarget, "[BACKUP] Skipping file due to scope filter: {}", name);
            continue;
        }
        // The full entry name, prefix included, is appended to the chosen folder: "SavedArks/a"
        // goes to saved/SavedArks/a and "WindowsServer/Game.ini" to config/WindowsServer/Game.ini.
        // Whatever lies outside the two save folders, "CommandLineArgs.json" among it, goes below
        // the config folder.
        const bool in_saved = name.rfind("SavedArks/", 0) == 0 || name.rfind("SaveGames/", 0) == 0;
        Planned p{i, name, {(in_saved ? saved : config) / name}};
        // The next start copies the staged INIs over the active ones.
        if (name == "WindowsServer/GameUserSettings.ini" || name == "WindowsServer/Game.ini")
            p.targets.push_back(utils::staging_configs_dir(install) / fs::path(name).filename());
        // The temporary path is checked as well as the final one, because extract_entry writes
        // there first.
        for (const auto& dest : p.targets)
            if (utils::link_below(install, dest) || utils::link_below(install, utils::temp_path_for(dest))) {
                VAM_LOG_ERROR(kLogTarget, "[BACKUP] Refusing to write through a link: {}", dest.string());
                return err("Failed to restore backup: " + dest.string() +
                           " lies behind a link in the installation; nothing was restored");
            }
        plan.push_back(std::move(p));
    }
    // The budget check hands its filter an entry's description, not its index, so the planned
    // entries are looked up by name.
    std::set<std::string> planned;
    for (const auto& p : plan) planned.insert(p.name);
    auto budget = utils::check_unpack_budget(
        *archive, install, [&](const utils::ZipEntryInfo& e) { return planned.contains(e.name); });
    if (!budget.ok()) {
        VAM_LOG_ERROR(kLogTarget, "[BACKUP] {}", budget.error());
        return err("Failed to restore backup: " + budget.error());
    }
    // Files are written in archive order, and of two entries with the same name the later one
    // remains. A cut or a failed file ends the loop; files replaced before that stay as restored.
    for (const auto& p : plan)
        for (const auto& dest : p.targets) {
            if (work.cut()) return err(work.ended_text());
            VAM_LOG_DEBUG(kLogTarget, "[BACKUP] Extracting file: {} -> {}", p.name, dest.string());
            VAM_TRY_VOID(extract_entry(*archive, p.index, p.name, dest));
        }
    return {};
}

// The path of a backup named by the page. Names that are not plain (slash, backslash, colon, "..")
// are refused before the backups directory is touched.
Result<fs::path> existing_backup(const ProfileFolder& profile, const std::string& profile_uuid,
                                 const std::string& backup_filename) {
    // Both names become steps of a path, so both are checked. A refused name gets the same answer
    // as a missing file.
    if (!utils::is_single_path_component(profile_uuid) || !utils::is_single_path_component(backup_filename)) {
        VAM_LOG_ERROR(kLogTarget, "[BACKUP] Backup file not found: {}", backup_filename);
        return err("Backup file not found");
    }
    auto folder = profile_backup_dir(profile.backups_directory, profile_uuid);
    if (!folder.ok()) return err(folder.take_error());
    const fs::path path = *folder / backup_filename;
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as
    // existing and can be deleted. Only a plain "not found" is answered here; other errors, such
    // as denied access, pass on and show up when the caller opens or removes the file.
    if (fs::symlink_status(path, ec).type() == fs::file_type::not_found) {
        VAM_LOG_ERROR(kLogTarget, "[BACKUP] Backup file not found: {}", path.string());
        return err("Backup file not found");
    }
    return path;
}

// Log text for the optional scope: Some("config_only") when one was sent, None when it was left
// out, so the log tells a missing scope from an explicit "all".
std::string scope_argument_text(const std::optional<std::string>& scope) {
    return scope ? "Some(\"" + *scope + "\")" : std::string("None");
}

}  // namespace

// `work` is taken by value so that it lives in this coroutine until the backup has ended.
// create_backup gets only a pointer to its piece, which must stay valid for that whole time.
[[nodiscard]] awaitable<Result<BackupInfo>> create_server_backup(Db db, CreateBackupRequest request,
                                                                 ipc::HeldWork work) {
    const std::string tag = profile_tag(request);
    VAM_LOG_INFO(kLogTarget, "[BACKUP] {} Manual backup requested", tag);
    struct Read {
        std::string dir;
        bool compression = false;
        BackupScopeSettings scope;
    };
    // All settings are read under one hold of the lock, so one backup cannot mix values from
    // before and after a change. The lock is not needed for the backup itself, which starts from
    // the copied values.
    auto read = co_await with_db(
        db.ptr,
        [tag](database::Connection& c) -> Result<Read> {
            Read out;
            auto dir = database::read_backups_directory(c);
            if (!dir.ok()) {
                VAM_LOG_ERROR(kLogTarget, "[BACKUP] {} Failed to get backups directory: {}", tag,
                              dir.error());
                return err(dir.take_error());
            }
            out.dir = std::move(*dir);
            auto compression = database::read_compression_enabled(c);
            if (!compression.ok()) return err("Failed to get compression setting: " + compression.error());
            out.compression = *compression;
            // An unreadable scope flag does not stop the backup, it takes its fallback: config
            // files and saved arks go in, save games stay out. The backups directory and the
            // compression setting have no fallback, and failing to read either ends the command.
            auto flag = [&c](Result<bool> (*reader)(database::Connection&), bool fallback) {
                auto v = reader(c);
                return v.ok() ? *v : fallback;
            };
            out.scope.config_files = flag(database::read_backup_config_files, true);
            out.scope.saved_arks = flag(database::read_backup_saved_arks, true);
            out.scope.save_games = flag(database::read_backup_save_games, false);
            return out;
        },
        [tag](const std::string& e) {
            VAM_LOG_ERROR(kLogTarget, "[BACKUP] {} Database lock error in create_server_backup: {}", tag, e);
        });
    if (!read.ok()) co_return err(read.take_error());
    co_return co_await create_backup(std::move(request), read->dir, read->compression, read->scope,
                                     std::make_shared<CmdlineLaunchOptions>(), &work.piece());
}

[[nodiscard]] awaitable<Result<std::vector<BackupInfo>>> list_server_backups(Db db,
                                                                             std::string profile_uuid) {
    auto profile = co_await read_profile_folder(db, "list_server_backups", profile_uuid);
    if (!profile.ok()) co_return err(profile.take_error());
    const std::string tag = db_tag(*profile, profile_uuid);
    VAM_LOG_DEBUG(kLogTarget, "[BACKUP] {} Listing backups", tag);
    auto folder = profile_backup_dir(profile->backups_directory, profile_uuid);
    if (!folder.ok()) co_return err(folder.take_error());
    // The lambda may capture by reference because the coroutine awaits it here, which keeps
    // `folder` and `tag` alive while it runs.
    co_return co_await blocking([&]() -> Result<std::vector<BackupInfo>> {
        std::error_code ec;
        // A profile that has no backup folder yet gets an empty list, not an error.
        if (!utils::metadata_readable(*folder)) {
            VAM_LOG_DEBUG(kLogTarget, "[BACKUP] {} No backup directory found", tag);
            return std::vector<BackupInfo>{};
        }
        fs::directory_iterator it(*folder, ec), end;
        if (ec) {
            VAM_LOG_ERROR(kLogTarget, "[BACKUP] Failed to read backup directory {}: {}", folder->string(),
                          platform::os_error_text(ec));
            return err("Failed to read backup directory: " + platform::os_error_text(ec));
        }
        std::vector<BackupInfo> out;
        for (; it != end; it.increment(ec)) {
            if (ec) break;
            const auto& item = *it;
            // Kept apart from `ec` on purpose. A file that vanishes or cannot be read is skipped
            // on its own, while `ec` belongs to the iteration and fails the whole listing after
            // the loop.
            std::error_code item_ec;
            const std::string filename = item.path().filename().string();
            // Only finished archives: an empty or cut file is not a backup, and a link is not ours.
            if (!has_zip_extension(filename) || !utils::zip_file_is_sound(item.path())) continue;
            const auto size = item.file_size(item_ec);
            if (item_ec) continue;
            auto created = platform::file_creation_time(item.path());
            if (!created.ok()) continue;
            // The offset is asked for the second the file was created, not for the present, so the
            // time shown does not shift when the local clock changes for summer or winter.
            const auto secs =
                std::chrono::duration_cast<std::chrono::seconds>(created->time_since_epoch()).count();
            BackupInfo info;
            info.filename = filename;
            info.created_at = format_rfc3339(*created, platform::utc_offset_minutes(secs));
            info.display_name = filename;
            // The prefix has to go before the underscores turn into spaces, or "backup_" would no
            // longer be found. "backup_My_Island.zip" becomes "My_Island.zip", then "My
            // Island.zip", then "My Island".
            replace_all_in(info.display_name, "backup_", "");
            std::replace(info.display_name.begin(), info.display_name.end(), '_', ' ');
            replace_all_in(info.display_name, ".zip", "");
            info.size_bytes = size;
            info.size_formatted = format_file_size(size);
            info.file_path = (*folder / filename).string();
            info.description = stored_backup_description(item.path());
            out.push_back(std::move(info));
        }
        // A failed step of the iterator ends the loop and lands here, so a partly read folder is
        // reported as an error and not returned as a short list.
        if (ec) {
            VAM_LOG_ERROR(kLogTarget, "[BACKUP] Failed to read directory entry: {}",
                          platform::os_error_text(ec));
            return err("Failed to read directory entry: " + platform::os_error_text(ec));
        }
        // Sorts by the created_at text in descending order. Being stable, it leaves files with the
        // same text in the order the directory gave them.
        std::stable_sort(out.begin(), out.end(), [](const BackupInfo& a, const BackupInfo& b) {
            return a.created_at > b.created_at;
        });
        VAM_LOG_DEBUG(kLogTarget, "[BACKUP] {} Found {} backups", tag, out.size());
        return out;
    });
}

// The checks run from the archive to the installation: the backup exists, the profile has a row,
// the path matches and the server is stopped. Only then does restore_archive write, so a refusal
// up to there leaves the installation as it was.
[[nodiscard]] awaitable<Status> restore_server_backup(Db db, std::string profile_uuid,
                                                      std::string backup_filename, std::string install_path,
                                                      std::optional<std::string> restore_scope,
                                                      ipc::HeldWork work) {
    auto profile = co_await read_profile_folder(db, "restore_server_backup", profile_uuid);
    if (!profile.ok()) co_return err(profile.take_error());
    VAM_LOG_INFO(kLogTarget, "[BACKUP] {} Restore requested - backup: {}, scope: {}",
                 db_tag(*profile, profile_uuid), backup_filename, scope_argument_text(restore_scope));
    auto found = existing_backup(*profile, profile_uuid, backup_filename);
    if (!found.ok()) co_return err(found.take_error());
    const fs::path path = *found;
    // Only the profile's own installation is written: the request's path merely confirms it.
    if (!profile->install_path) {
        VAM_LOG_ERROR(kLogTarget, "[BACKUP] {} Restore refused: no such profile",
                      db_tag(*profile, profile_uuid));
        co_return err("Profile not found");
    }
    if (!same_folder(install_path, *profile->install_path)) {
        VAM_LOG_WARN(kLogTarget, "[BACKUP] {} Restore refused: {} is not the profile's installation",
                     db_tag(*profile, profile_uuid), install_path);
        co_return err("The install path is not this profile's installation");
    }
    // The running server would write its own saves over the restored ones.
    if (!profile->tracking_id.empty()) {
        const bool running = co_await blocking(
            [tid = profile->tracking_id] { return server_management::is_server_process_running(tid); });
        if (running) {
            VAM_LOG_WARN(kLogTarget, "[BACKUP] {} Restore refused: the server is running",
                         db_tag(*profile, profile_uuid));
            co_return err("Stop the server before restoring a backup");
        }
    }
    // A request without a scope restores everything; scope_keeps lets each entry through for
    // "all".
    const std::string scope = restore_scope.value_or("all");
    auto restored =
        co_await blocking([&] { return restore_archive(path, scope, *profile->install_path, work.piece()); });
    if (!restored.ok()) co_return restored;
    // finish() has the last word: when it refuses, the answer is the ended text even though
    // restore_archive came back without an error. The success line is logged only after it.
    if (!work.piece().finish()) co_return err(work.piece().ended_text());
    VAM_LOG_INFO(kLogTarget, "[BACKUP] {} Backup restore completed successfully - backup: {}",
                 db_tag(*profile, profile_uuid), backup_filename);
    co_return Status{};
}

// Shares the name checks of existing_backup with the restore but does not ask for a profile row,
// so the backups left by a removed profile can still be deleted.
[[nodiscard]] awaitable<Status> delete_server_backup(Db db, std::string profile_uuid,
                                                     std::string backup_filename) {
    auto profile = co_await read_profile_folder(db, "delete_server_backup", profile_uuid);
    if (!profile.ok()) co_return err(profile.take_error());
    VAM_LOG_INFO(kLogTarget, "[BACKUP] {} Delete backup requested - backup: {}",
                 db_tag(*profile, profile_uuid), backup_filename);
    auto found = existing_backup(*profile, profile_uuid, backup_filename);
    if (!found.ok()) co_return err(found.take_error());
    const fs::path path = *found;
    std::error_code ec;
    // Asks about the path itself without following a link, so a link to a folder is not taken for
    // a folder; fs::remove then removes the link and leaves its target. An error here needs no
    // check of its own, as fs::remove sets `ec` anew.
    const auto st = fs::symlink_status(path, ec);
    VAM_LOG_INFO(kLogTarget, "[BACKUP] Deleting backup file: {}", path.string());
    // A folder is never deleted here, not even an empty one.
    if (fs::is_directory(st))
        ec = std::make_error_code(std::errc::is_a_directory);
    else
        fs::remove(path, ec);
    // A file that disappeared after existing_backup found it counts as deleted, because fs::remove
    // reports no error for a missing path.
    if (ec) {
        VAM_LOG_ERROR(kLogTarget, "[BACKUP] Failed to delete backup file {}: {}", path.string(),
                      platform::os_error_text(ec));
        co_return err("Failed to delete backup file: " + platform::os_error_text(ec));
    }
    VAM_LOG_INFO(kLogTarget, "[BACKUP] Backup deleted successfully: {}", backup_filename);
    co_return Status{};
}

[[nodiscard]] awaitable<Status> open_backup_file(std::string file_path) {
    VAM_LOG_INFO(kLogTarget, "[BACKUP] Command: open_backup_file (path: {})", file_path);
    if (!utils::metadata_readable(file_path)) {
        VAM_LOG_ERROR(kLogTarget, "[BACKUP] Backup file not found: {}", file_path);
        co_return err("Backup file not found");
    }
    // The length test must come first: for a shorter path, size() - 4 would wrap round and compare
    // would throw. The ending is case-sensitive, so "a.ZIP" is refused.
    if (file_path.size() < 4 || file_path.compare(file_path.size() - 4, 4, ".zip") != 0) {
        VAM_LOG_ERROR(kLogTarget, "[BACKUP] File is not a ZIP archive: {}", file_path);
        co_return err("File is not a ZIP archive");
    }
    VAM_LOG_DEBUG(kLogTarget, "[BACKUP] Opening backup file with Windows default application");
    auto opened = co_await blocking([&] { return platform::open_in_default_app(file_path); });
    if (!opened.ok()) {
        VAM_LOG_ERROR(kLogTarget, "[BACKUP] {}", opened.error());
        co_return opened;
    }
    VAM_LOG_INFO(kLogTarget, "[BACKUP] Backup file opened successfully");
    co_return Status{};
}

}  // namespace vam::commands::backup_commands
