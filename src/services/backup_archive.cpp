/*
 * Builds a zip backup of a server's configuration, saved maps and saved games in a per-profile
 * folder below the backups directory. create_backup resolves that folder, sweeps leftovers, claims
 * a name made from the local time and hands write_backup_archive to a blocking job. The walk
 * functions there register entries by size and a function that opens the source later, while a
 * running count of data files is passed along by reference and ends up in the metadata entry.
 * Finishing comes last, because it gives the archive its name and settles whether the backup or
 * the end of the process wins. Claims and the leftover sweep share one registry under one mutex,
 * so a sweep leaves the files of a backup running in this process alone.
 */
#include "services/backup_archive.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <set>
#include <vector>

#include "logging/log.hpp"
#include "platform/local_time.hpp"
#include "platform/os_error.hpp"
#include "platform/shared_read.hpp"
#include "utils/atomic_write.hpp"
#include "utils/install_paths.hpp"
#include "utils/path_component.hpp"
#include "utils/time.hpp"
#include "utils/zip_writer.hpp"

namespace vam::backups {

namespace fs = std::filesystem;

namespace {

// A wait follows each clash except the last, so five tries mean at most four waits of about a
// second.
constexpr int kNameTries = 5;
// Upper bound for one read in reader_for, which also bounds how much is read between two checks
// for a cut.
constexpr std::size_t kCopyBuffer = 65536;

std::string lower_ascii(std::string_view s) {
    std::string out(s);
    // Taking the character as unsigned char keeps std::tolower defined for bytes above 127, which
    // a plain char could pass as negative values.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

bool ends_with(std::string_view s, std::string_view suffix) {
    // The size test has to come first: with a suffix longer than the text the subtraction would
    // wrap around.
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Yields at least one piece, and neighbouring separators give empty ones: "a..b" split at '.' is
// "a", "", "b". The pieces are views into the caller's text and must not outlive it.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const auto at = s.find(sep, start);
        out.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return out;
        start = at + 1;
    }
}

bool all_digits(std::string_view s, std::size_t n) {
    return s.size() == n && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Looks at the end of the name and is case-sensitive; "x.tar.gz" is caught by ".gz".
bool is_compressed_archive(std::string_view name) {
    for (const char* ext : {".gz", ".bz2", ".zip", ".7z", ".rar", ".tar"})
        if (ends_with(name, ext)) return true;
    return false;
}

// The game's own automatic copies: Map_WP_27.11.2023_13.49.44.ark.
bool is_dated_ark_copy(std::string_view name) {
    // Fewer than three underscores rules a name out early, so a live save such as Map_WP.ark is
    // kept.
    if (!ends_with(name, ".ark") || std::count(name.begin(), name.end(), '_') < 3) return false;
    for (auto part : split(name, '_')) {
        auto pieces = split(part, '.');
        // For the name above, the third part splits into pieces of 2, 2 and 4 digits and matches.
        // The time part does not, since its third piece has two digits. Digits are counted without
        // checking that they form a real date, and the size test guards the three index accesses.
        if (pieces.size() >= 3 && all_digits(pieces[0], 2) && all_digits(pieces[1], 2) &&
            all_digits(pieces[2], 4))
            return true;
    }
    return false;
}

bool is_temporary(std::string_view name) {
    // Matches anywhere in the name and is case-sensitive, so "template.ark" counts as temporary
    // too.
    return name.find("temp") != std::string_view::npos || name.find("cache") != std::string_view::npos ||
           name.find(".tmp") != std::string_view::npos;
}

// What one archive's walk shares: the writer, the tag for its log lines, and the folder it must
// never descend into (a backups directory placed inside the installation).
struct Walk {
    // Both references point at objects owned further up, the writer in write_backup_archive and
    // the tag in create_backup, so a Walk must not outlive that call.
    utils::ZipWriter& zip;
    const std::string& tag;
    std::optional<fs::path> skip;
    // The backup's piece of long work, when it has one: the end may cut it.
    const LongWorkRegistry::Guard* work = nullptr;

    bool skipped(const fs::path& folder) const {
        // Without a resolved backups directory nothing is skipped.
        if (!skip) return false;
        std::error_code ec;
        const auto canonical = fs::weakly_canonical(folder, ec);
        // Both sides are canonical paths, so a folder reached through a link or another spelling
        // still compares equal. Equality is enough: once the walk stops at this folder it does not
        // reach what lies below. A folder that cannot be resolved is walked as usual.
        if (ec || canonical != *skip) return false;
        VAM_LOG_DEBUG(kLogTarget, "[BACKUP] {} Skipping the backups directory inside the installation: {}",
                      tag, folder.string());
        return true;
    }
};

// A backup the end cuts stops at its next read.
Result<utils::ZipEntryReader> reader_for(const fs::path& path, const LongWorkRegistry::Guard* work) {
    // Repeats the two-step open of add_path_to_zip without its log lines, because the file was
    // closed after that first look and its state may have changed since.
    auto opened = platform::open_shared_read(path, true);
    if (!opened.file && opened.failure.access_denied) opened = platform::open_shared_read(path, false);
    if (!opened.file) return err("Failed to open file " + path.string() + ": " + opened.failure.text);
    // The reader shares ownership of the file, which therefore stays open as long as a copy of the
    // reader exists and closes with the last one.
    std::shared_ptr<platform::SharedReadFile> file = std::move(opened.file);
    return utils::ZipEntryReader([file, work](char* buf, std::size_t n) -> Result<std::size_t> {
        // Tested before each read, so a cut takes effect after at most one more buffer, even in
        // the middle of a large file.
        if (work && work->cut()) return err(work->ended_text());
        auto got = file->read(buf, std::min(n, kCopyBuffer));
        if (!got.ok()) return err("Failed to read file: " + got.error());
        return *got;
    });
}

// Declared ahead because the two functions call each other.
Status add_directory_to_zip(Walk& walk, const fs::path& folder, const std::string& prefix);

// Registers a file, or the tree below a folder, under the given entry name. The file is opened
// here to prove it readable and to learn its size; its content is read later through reader_for.
// An error returned here ends the whole backup, since the callers pass it straight up.
Status add_path_to_zip(Walk& walk, const fs::path& source, const std::string& entry) {
    std::error_code ec;
    const auto st = fs::status(source, ec);
    // A source whose status cannot be had counts as missing, and missing is a success: a server
    // without, say, a Game.ini can still be backed up.
    if (ec || !fs::exists(st)) {
        VAM_LOG_WARN(kLogTarget, "[BACKUP] File not found, skipping: {} (expected at {})", entry,
                     source.string());
        return {};
    }
    if (fs::is_directory(st)) {
        VAM_LOG_DEBUG(kLogTarget, "[BACKUP] Adding directory to zip: {}", entry);
        return add_directory_to_zip(walk, source, entry);
    }
    // Pipes, sockets and devices are passed over, as they have no fixed content to store and
    // opening one could block.
    if (!fs::is_regular_file(st)) return {};
    VAM_LOG_DEBUG(kLogTarget, "[BACKUP] Adding file to zip: {}", entry);
    auto opened = platform::open_shared_read(source, true);
    // The second open is tried only after a denied access; other failures drop through to the
    // general error below.
    if (!opened.file && opened.failure.access_denied) {
        VAM_LOG_WARN(kLogTarget, "[BACKUP] Permission denied for file {}, attempting with share mode",
                     source.string());
        opened = platform::open_shared_read(source, false);
        if (opened.file) {
            VAM_LOG_DEBUG(kLogTarget, "[BACKUP] Successfully opened file with share mode: {}",
                          source.string());
        } else {
            VAM_LOG_ERROR(kLogTarget, "[BACKUP] Cannot read file {}: {}. File may be in use", source.string(),
                          opened.failure.text);
            return err("Cannot read file " + source.string() + ": " + opened.failure.text +
                       ". Note: File may be in use but backup will attempt to continue.");
        }
    }
    if (!opened.file) {
        VAM_LOG_ERROR(kLogTarget, "[BACKUP] Failed to open file {}: {}", source.string(),
                      opened.failure.text);
        return err("Failed to open file " + source.string() + ": " + opened.failure.text);
    }
    auto size = opened.file->size();
    if (!size.ok()) {
        VAM_LOG_ERROR(kLogTarget, "[BACKUP] Failed to read file {}: {}", source.string(), size.error());
        return err("Failed to read file: " + size.error());
    }
    opened.file
        .reset();  // read again when the archive is written; thousands of files stay unopened meanwhile
    // Checked at registration, so an oversized file fails the backup before the archive's content
    // is written.
    if (*size > utils::kZipMaxEntryBytes) {
        VAM_LOG_ERROR(kLogTarget, "[BACKUP] Failed to write to zip for {}: {}", entry,
                      utils::kZipLargeFileText);
        return err(std::string("Failed to write to zip: ") + utils::kZipLargeFileText);
    }
    // The lambda holds its own copy of the path, because the directory item it came from is gone
    // once the listing moves on. It takes the work pointer by itself instead of a reference to the
    // walk.
    auto added =
        walk.zip.add_entry(entry, *size, [source, work = walk.work] { return reader_for(source, work); });
    if (!added.ok()) {
        VAM_LOG_ERROR(kLogTarget, "[BACKUP] Failed to start zip file entry {}: {}", entry, added.error());
        return err("Failed to start zip file entry: " + added.error());
    }
    return {};
}

// Lists a folder; `what` names it in the texts ("directory" or "SavedArks directory").
template <class OnItem>
Status walk_folder(const fs::path& folder, std::string_view listing_text, std::string_view item_text,
                   OnItem on_item) {
    // Both the opening and the stepping report through an error code, so a folder that cannot be
    // listed becomes an error Status and not an exception. Items arrive in no particular order.
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    if (ec) {
        const std::string text = "Failed to read " + std::string(listing_text) + " " + folder.string() +
                                 ": " + platform::os_error_text(ec);
        VAM_LOG_ERROR(kLogTarget, "[BACKUP] {}", text);
        return err(text);
    }
    while (it != end) {
        // The first item that fails ends the listing, and its error is handed up unchanged.
        VAM_TRY_VOID(on_item(*it));
        it.increment(ec);
        // A failed step also turns the iterator into the end iterator. Without this test straight
        // after it, a listing broken off half way would look complete and the backup would
        // silently lack files.
        if (ec) {
            const std::string text =
                "Failed to read " + std::string(item_text) + ": " + platform::os_error_text(ec);
            VAM_LOG_ERROR(kLogTarget, "[BACKUP] {}", text);
            return err(text);
        }
    }
    return {};
}

// Entry names grow with the depth: prefix "SaveGames" and a file b in folder a give
// "SaveGames/a/b". A folder gets no entry of its own, so an empty one leaves no trace in the
// archive.
Status add_directory_to_zip(Walk& walk, const fs::path& folder, const std::string& prefix) {
    return walk_folder(folder, "directory", "directory entry",
                       [&](const fs::directory_entry& item) -> Status {
                           const std::string entry = prefix + "/" + item.path().filename().string();
                           std::error_code ec;
                           // The status follows links, so a linked file or folder is treated like
                           // its target. If it cannot be had, both tests below are false and the
                           // item is passed over.
                           const auto st = item.status(ec);
                           if (fs::is_directory(st)) {
                               // Folders are handled here and not through add_path_to_zip, which
                               // would descend without asking whether this is the backups
                               // directory.
                               if (walk.skipped(item.path())) return {};
                               return add_directory_to_zip(walk, item.path(), entry);
                           }
                           if (fs::is_regular_file(st)) return add_path_to_zip(walk, item.path(), entry);
                           return {};
                       });
}

// Works like add_directory_to_zip but filters by map and by file name, and counts each file it
// adds. The map filter applies to folders at every depth, while files lying directly in SavedArks
// are judged by their name alone.
Status add_saved_arks_to_zip(Walk& walk, const fs::path& folder, const std::string& prefix,
                             const std::optional<std::string>& map, std::uint64_t& count) {
    return walk_folder(
        folder, "SavedArks directory", "SavedArks entry", [&](const fs::directory_entry& item) -> Status {
            const std::string name = item.path().filename().string();
            const std::string entry = prefix + "/" + name;
            std::error_code ec;
            const auto st = item.status(ec);
            if (fs::is_directory(st)) {
                // With map "TheIsland_WP", the folders "TheIsland_WP" and "TheIsland" are entered
                // and "ScorchedEarth_WP" is not. Without a map, folders are not filtered by name.
                if (map && !saved_arks_folder_matches(name, *map)) {
                    VAM_LOG_INFO(kLogTarget, "[BACKUP] Skipping SavedArks folder '{}' (current map is '{}')",
                                 name, *map);
                    return {};
                }
                if (walk.skipped(item.path())) return {};
                return add_saved_arks_to_zip(walk, item.path(), entry, map, count);
            }
            if (!fs::is_regular_file(st)) return {};
            // The size serves the log lines alone. When it cannot be read, the line is left out
            // and the file is treated the same as otherwise.
            const auto size = item.file_size(ec);
            const std::string size_text = ec ? std::string() : format_file_size(size);
            // These three tests are the ones saved_arks_file_is_kept combines, spelled out here so
            // that each can log its own reason. A new filter has to go into both places.
            if (is_compressed_archive(name)) {
                if (!ec)
                    VAM_LOG_DEBUG(kLogTarget, "[BACKUP] Skipping compressed archive file: {} ({})", name,
                                  size_text);
                return {};
            }
            if (is_dated_ark_copy(name)) {
                if (!ec)
                    VAM_LOG_DEBUG(kLogTarget, "[BACKUP] Skipping Ark auto-generated backup: {} ({})", name,
                                  size_text);
                return {};
            }
            if (is_temporary(name)) {
                VAM_LOG_DEBUG(kLogTarget, "[BACKUP] Skipping temporary/cache file: {}", name);
                return {};
            }
            if (!ec) VAM_LOG_INFO(kLogTarget, "[BACKUP] Adding file to backup: {} ({})", name, size_text);
            // Counted after the call, so a failure leaves through the macro before the count
            // changes.
            VAM_TRY_VOID(add_path_to_zip(walk, item.path(), entry));
            ++count;
            return {};
        });
}

bool exists_quietly(const fs::path& p) {
    std::error_code ec;
    // An error, such as a folder that may not be searched, reads as "does not exist" and does not
    // throw.
    return fs::exists(p, ec);
}

std::optional<fs::path> canonical_or_none(const std::string& folder) {
    std::error_code ec;
    // The weak form also resolves a path whose last parts do not exist yet. With an error the
    // result is empty and the walk skips no folder.
    auto c = fs::weakly_canonical(folder, ec);
    if (ec) return std::nullopt;
    return c;
}

std::string metadata_text(const CreateBackupRequest& request, bool compression,
                          const BackupScopeSettings& scope, std::uint64_t count,
                          const std::optional<std::string>& map) {
    // nlohmann::json keeps its members sorted byte-wise, which is the document's key order.
    nlohmann::json doc;
    doc["backup_scope"] = {{"config_files", scope.config_files},
                           {"save_games", scope.save_games},
                           {"saved_arks", scope.saved_arks}};
    doc["backup_version"] = "1.4";
    doc["compression"] = compression ? "deflate" : "none";
    const auto now = std::chrono::system_clock::now();
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    // The offset is looked up for this very moment, because daylight saving time changes it over
    // the year. The moment is that of building the metadata, a little later than the one in the
    // file name.
    doc["created_at"] = format_rfc3339(now, platform::utc_offset_minutes(secs));
    doc["data_file_count"] = count;
    // An absent description or map is written as null, so the key is present either way.
    doc["description"] = request.description ? nlohmann::json(*request.description) : nlohmann::json(nullptr);
    doc["install_path"] = request.install_path;
    doc["map_name"] = map ? nlohmann::json(*map) : nlohmann::json(nullptr);
    doc["profile_name"] = request.profile_name;
    doc["profile_uuid"] = request.profile_uuid;
    doc["robust_file_access"] = true;
    // Compact, on one line. Paths and descriptions may hold bytes that are not valid UTF-8; the
    // replace handler substitutes them, where the default one would throw.
    return doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Result<utils::ZipWriter> create_archive(const fs::path& archive_path, const std::string& tag,
                                        bool compression) {
    auto created = utils::ZipWriter::create(archive_path, compression);
    if (!created.ok()) {
        VAM_LOG_ERROR(kLogTarget, "[BACKUP] {} Failed to create backup file at {}: {}", tag,
                      archive_path.string(), created.error());
        return err("Failed to create backup file: " + created.error());
    }
    return created;
}

// The launch options, the server's settings and its run.cmd; each one there counts as a data file.
Status add_config_files(Walk& walk, const fs::path& install, bool compression, std::uint64_t& count) {
    VAM_LOG_INFO(kLogTarget, "[BACKUP] {} Adding configuration files to backup (compression: {})", walk.tag,
                 compression ? "enabled" : "disabled");
    const fs::path config = utils::config_dir(install);
    const fs::path staging = utils::staging_configs_dir(install);
    // Engine.ini comes from the live configuration folder, but GameUserSettings.ini and Game.ini
    // come from the staging folder. The archive still puts them side by side under WindowsServer/,
    // so an entry name does not tell where its source lies.
    const std::pair<fs::path, const char*> files[] = {
        {config / "CommandLineArgs.json", "CommandLineArgs.json"},
        {config / "WindowsServer" / "Engine.ini", "WindowsServer/Engine.ini"},
        {staging / "GameUserSettings.ini", "WindowsServer/GameUserSettings.ini"},
        {staging / "Game.ini", "WindowsServer/Game.ini"},
        {utils::run_cmd_path(install), "WindowsServer/run.cmd"},
    };
    for (const auto& [source, entry] : files) {
        // add_path_to_zip reports success for a missing file too, so existence has to be tested
        // here to keep the count right. With three of the five files present the count rises by 3.
        if (exists_quietly(source)) ++count;
        VAM_TRY_VOID(add_path_to_zip(walk, source, entry));
    }
    return {};
}

// The map the launch options name, which the saves are filtered by; none when they cannot be read.
std::optional<std::string> current_map(const CreateBackupRequest& request, const std::string& tag,
                                       LaunchOptionsFile* launch_options) {
    // A null launch_options is turned into an error result, so it takes the same path as options
    // that cannot be read: a warning, then no map filter.
    auto named =
        launch_options
            ? launch_options->map_name(request.install_path)
            : Result<std::optional<std::string>>(err(std::string("Launch options are not available")));
    if (!named.ok()) {
        VAM_LOG_WARN(kLogTarget,
                     "[BACKUP] {} Could not read command line config to determine current map: {}", tag,
                     named.error());
        return std::nullopt;
    }
    // An empty name is treated like no name; as a filter it would shut out the map folders.
    if (!*named || (*named)->empty()) return std::nullopt;
    VAM_LOG_INFO(kLogTarget, "[BACKUP] {} Current server map detected: {}", tag, **named);
    return **named;
}

// The saves of the current map (all maps' when none is known); a missing folder is only noted.
Status add_saved_arks(Walk& walk, const fs::path& install, const std::optional<std::string>& map,
                      std::uint64_t& count) {
    const fs::path saved_arks = utils::saved_arks_dir(install);
    if (!exists_quietly(saved_arks)) {
        VAM_LOG_WARN(kLogTarget, "[BACKUP] {} SavedArks directory does not exist at: {}", walk.tag,
                     saved_arks.string());
        return {};
    }
    VAM_LOG_INFO(kLogTarget, "[BACKUP] {} Adding SavedArks directory to backup (filtering for current map)",
                 walk.tag);
    // A separate counter, because count may already hold the configuration files and the empty
    // check below is about the saves alone.
    std::uint64_t added = 0;
    VAM_TRY_VOID(add_saved_arks_to_zip(walk, saved_arks, "SavedArks", map, added));
    count += added;
    VAM_LOG_INFO(kLogTarget, "[BACKUP] {} SavedArks: added {} files to backup", walk.tag, added);
    // Finding nothing is a warning and not an error; the backup goes on with what it has.
    if (added == 0)
        VAM_LOG_WARN(kLogTarget, "[BACKUP] {} No files found in SavedArks directory (map filter: {})",
                     walk.tag, map ? "Some(\"" + *map + "\")" : std::string("None"));
    return {};
}

// The SaveGames folder whole, counted as one data file; a missing folder is only noted.
Status add_save_games(Walk& walk, const fs::path& install, std::uint64_t& count) {
    const fs::path save_games = utils::shooter_game_dir(install) / "Saved" / "SaveGames";
    if (!exists_quietly(save_games)) {
        VAM_LOG_WARN(kLogTarget, "[BACKUP] {} SaveGames directory does not exist at: {}", walk.tag,
                     save_games.string());
        return {};
    }
    VAM_LOG_INFO(kLogTarget, "[BACKUP] {} Adding SaveGames directory to backup", walk.tag);
    // Uses the plain walk, so the name filters for saves do not apply here: a .zip inside
    // SaveGames is stored.
    VAM_TRY_VOID(add_directory_to_zip(walk, save_games, "SaveGames"));
    ++count;
    return {};
}

// The metadata entry comes last: it counts the data files.
Status add_metadata(utils::ZipWriter& zip, const std::string& tag, const CreateBackupRequest& request,
                    bool compression, const BackupScopeSettings& scope, std::uint64_t count,
                    const std::optional<std::string>& map) {
    VAM_LOG_DEBUG(kLogTarget, "[BACKUP] {} Adding metadata to backup archive", tag);
    // The count is written out as it stands, so anything that adds data files must run before this
    // call.
    auto meta = zip.add_bytes("backup_metadata.json", metadata_text(request, compression, scope, count, map));
    if (!meta.ok()) {
        VAM_LOG_ERROR(kLogTarget, "[BACKUP] {} Failed to add metadata to backup archive: {}", tag,
                      meta.error());
        return err("Failed to add metadata to backup: " + meta.error());
    }
    return {};
}

// The archive takes its name only if the end has not cut the backup; named, the backup has its
// outcome, and the end records nothing of it.
Status finish_archive(utils::ZipWriter& zip, const std::string& tag, const LongWorkRegistry::Guard* work) {
    VAM_LOG_INFO(kLogTarget, "[BACKUP] {} Finalizing backup archive", tag);
    // Passed to the writer, which asks it for permission before the archive gets its name. A
    // backup without long work has nobody to compete with and may go ahead.
    auto take_outcome = [work]() -> Status {
        if (!work) return {};
        work->hold_for_test();
        // A false result means the end got there first. The error then keeps the archive from
        // being named, so a backup recorded as cut does not also appear as a finished one.
        if (!work->finish()) return err(work->ended_text());
        return {};
    };
    if (auto failed = zip.finish(take_outcome)) {
        // Failures marked from_source already carry a complete text and pass unchanged; the others
        // get the "Failed to finalize" wording.
        if (failed->from_source) {
            VAM_LOG_ERROR(kLogTarget, "[BACKUP] {} {}", tag, failed->text);
            return err(failed->text);
        }
        VAM_LOG_ERROR(kLogTarget, "[BACKUP] {} Failed to finalize backup archive: {}", tag, failed->text);
        return err("Failed to finalize backup: " + failed->text);
    }
    return {};
}

// Fills the claimed archive file; the data file count, or the backup's error text.
Result<std::uint64_t> write_backup_archive(const fs::path& archive_path, const std::string& tag,
                                           const CreateBackupRequest& request,
                                           const BackupScopeSettings& scope, bool compression,
                                           std::optional<fs::path> skip, LaunchOptionsFile* launch_options,
                                           const LongWorkRegistry::Guard* work) {
    VAM_TRY(utils::ZipWriter zip, create_archive(archive_path, tag, compression));
    // The walk refers to the local writer, which must therefore stay in this function until
    // finish_archive is done.
    Walk walk{zip, tag, std::move(skip), work};
    std::uint64_t count = 0;
    const fs::path install = request.install_path;

    // VAM_TRY_VOID stands unbraced between if and else here, which works as long as it expands to
    // a single statement.
    if (scope.config_files)
        VAM_TRY_VOID(add_config_files(walk, install, compression, count));
    else
        VAM_LOG_INFO(kLogTarget, "[BACKUP] {} Skipping configuration files (disabled in backup scope)", tag);
    // Looked up even when SavedArks is off, because the metadata records the map as well.
    const std::optional<std::string> map = current_map(request, tag, launch_options);
    if (scope.saved_arks)
        VAM_TRY_VOID(add_saved_arks(walk, install, map, count));
    else
        VAM_LOG_INFO(kLogTarget, "[BACKUP] {} Skipping SavedArks (disabled in backup scope)", tag);
    if (scope.save_games)
        VAM_TRY_VOID(add_save_games(walk, install, count));
    else
        VAM_LOG_INFO(kLogTarget, "[BACKUP] {} Skipping SaveGames (disabled in backup scope)", tag);

    // From here on the count is final; on an early return above, the archive is left unfinished
    // and gets no name.
    VAM_TRY_VOID(add_metadata(zip, tag, request, compression, scope, count, map));
    VAM_TRY_VOID(finish_archive(zip, tag, work));
    return count;
}

// The backups being written by this process, by archive path. Their marker and the writer's file
// beside the archive are theirs; the same names of any other backup were left by one that was
// killed.
struct InProgressRegistry {
    // Guards the set and also the creating and removing of markers, so marker and set entry change
    // together for whoever holds it.
    std::mutex m;
    std::set<std::string> paths;
    static InProgressRegistry& get() {
        static InProgressRegistry r;
        return r;
    }
};

// Used both to create markers and to recognise them later. With eight characters it cannot be
// confused with the writer's seven-character endings.
constexpr std::string_view kClaimSuffix = ".partial";

// Owns one claimed archive name for as long as it lives: construction through claim creates the
// marker and the set entry, destruction removes both. It can be moved but not copied, so a name
// has a single owner.
class InProgress {
  public:
    // Claims `archive` by creating its marker exclusively; nullopt with `error` set when taken.
    static std::optional<InProgress> claim(const fs::path& archive, int& error) {
        auto& r = InProgressRegistry::get();
        // Held across creating the marker and inserting the path. A sweep running between the two
        // would see a marker without an owner and delete it.
        std::lock_guard l(r.m);
        fs::path marker = archive;
        marker += std::string(kClaimSuffix);
        // The "x" mode makes creation fail with EEXIST if the marker is there, so the test and the
        // claim are one step. The file stays empty; its existence is the claim.
        std::FILE* f = std::fopen(marker.c_str(), "wbx");
        if (!f) {
            error = errno;
            return std::nullopt;
        }
        std::fclose(f);
        r.paths.insert(archive.string());
        return InProgress(archive, marker);
    }
    InProgress(InProgress&& o) noexcept : archive_(std::move(o.archive_)), marker_(std::move(o.marker_)) {
        // A moved-from path need not be empty, so it is cleared by hand to mark the object as
        // owning nothing. This matters inside claim: the temporary it returns from is destroyed
        // while the mutex is still held, and its destructor must return before locking again.
        o.archive_.clear();
    }
    InProgress& operator=(InProgress&&) = delete;
    ~InProgress() {
        if (archive_.empty()) return;
        auto& r = InProgressRegistry::get();
        std::lock_guard l(r.m);
        std::error_code ec;
        // A failed removal is ignored here; once the path is out of the set, the next sweep of the
        // folder treats the marker as a leftover.
        fs::remove(marker_, ec);
        r.paths.erase(archive_.string());
    }

  private:
    InProgress(fs::path archive, fs::path marker)
        : archive_(std::move(archive)), marker_(std::move(marker)) {}
    fs::path archive_, marker_;
};

// The archive a leftover belongs to: "backup_X.zip" for its marker "backup_X.zip.partial" or the
// writer's "backup_X.zip.ab12CD".
std::optional<std::string> leftover_archive_name(std::string_view name) {
    if (!name.starts_with("backup_")) return std::nullopt;
    // A finished "backup_X.zip" has nothing after ".zip", so it does not match and a sweep leaves
    // it alone.
    const auto at = name.rfind(".zip.");
    if (at == std::string_view::npos) return std::nullopt;
    // Four characters on, the suffix keeps its dot: ".partial" for a marker, or ".ab12CD" with a
    // dot and six letters or digits. The returned name ends just before it, at "backup_X.zip".
    const auto suffix = name.substr(at + 4);
    const bool writer_temp = suffix.size() == 7 && std::all_of(suffix.begin() + 1, suffix.end(), [](char c) {
                                 return std::isalnum(static_cast<unsigned char>(c)) != 0;
                             });
    if (suffix != kClaimSuffix && !writer_temp) return std::nullopt;
    return std::string(name.substr(0, at + 4));
}

}  // namespace

void remove_backup_leftovers(const fs::path& folder) {
    auto& r = InProgressRegistry::get();
    // Held for the whole sweep, so no name can be claimed between the check of the set and the
    // removal. A claim started meanwhile waits.
    std::lock_guard l(r.m);
    std::error_code ec;
    // A folder that is missing or cannot be listed ends the loop at once, without an error.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto name = it->path().filename().string();
        const auto owner = leftover_archive_name(name);
        // The set is searched by text, so the folder must be spelled as it was when the archive
        // was claimed. create_backup ensures this by using the same folder value for both.
        if (!owner || r.paths.contains((folder / *owner).string())) continue;
        std::error_code tec;
        // The status of the item itself is taken, not of a link's target, so links and folders
        // that carry a matching name stay.
        if (!fs::is_regular_file(it->symlink_status(tec)) || tec) continue;
        // Separate error codes per item keep one failure from ending the loop, whose condition
        // tests ec.
        std::error_code rec;
        fs::remove(it->path(), rec);
        if (rec)
            VAM_LOG_WARN(kLogTarget, "[BACKUP] Failed to remove leftover of an unfinished backup {}: {}",
                         it->path().string(), platform::os_error_text(rec));
        else
            VAM_LOG_INFO(kLogTarget, "[BACKUP] Removed leftover of an unfinished backup: {}", name);
    }
}

// Whole bytes below 1024, otherwise one decimal: 1536 gives "1.5 KB". The unit is chosen before
// rounding, so 1048575 prints as "1024.0 KB" and 1048576 as "1.0 MB". Beyond TB the number simply
// keeps growing.
std::string format_file_size(std::uint64_t bytes) {
    if (bytes < 1024) return std::to_string(bytes) + " B";
    static const char* const units[] = {"B", "KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes) / 1024.0;
    int unit = 1;
    while (value >= 1024.0 && unit < 4) {
        value /= 1024.0;
        ++unit;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f %s", value, units[unit]);
    return buf;
}

std::string profile_tag(const CreateBackupRequest& request) {
    return "[PROFILE: " + (request.profile_name.empty() ? std::string("unknown") : request.profile_name) +
           " (" + request.profile_uuid + ")]";
}

// Works out the profile's folder without creating it. The checks run in this order because the
// UUID becomes part of the path and must be known to be a single component before it is joined;
// something like "../x" would otherwise lead out of the backups directory.
Result<fs::path> profile_backup_dir(const std::string& backups_directory, const std::string& profile_uuid) {
    if (backups_directory.empty()) {
        VAM_LOG_ERROR(kLogTarget, "[BACKUP] Backups directory not configured");
        return err("Backups directory not configured. Please set a backups directory in settings.");
    }
    if (!utils::is_single_path_component(profile_uuid)) {
        VAM_LOG_ERROR(kLogTarget, "[BACKUP] Invalid profile UUID: {}", profile_uuid);
        return err("Invalid profile UUID: " + profile_uuid);
    }
    const fs::path folder = utils::join(backups_directory, profile_uuid);
    // Through a link, archives would be written and leftovers deleted in some other place.
    if (utils::link_below(backups_directory, folder)) {
        VAM_LOG_ERROR(kLogTarget, "[BACKUP] Backup folder is a link, not used: {}", folder.string());
        return err("Backup folder is a link and is not used: " + folder.string());
    }
    return folder;
}

Result<fs::path> ensure_profile_backup_dir(const std::string& backups_directory,
                                           const std::string& profile_uuid) {
    VAM_TRY(fs::path folder, profile_backup_dir(backups_directory, profile_uuid));
    std::error_code ec;
    if (fs::exists(folder, ec)) return folder;
    VAM_LOG_DEBUG(kLogTarget, "[BACKUP] Creating backup directory: {}", folder.string());
    // Creates the backups directory as well if that is missing. A folder someone else created in
    // the meantime is no error, which is why ec is tested and not the returned bool.
    fs::create_directories(folder, ec);
    if (ec) {
        VAM_LOG_ERROR(kLogTarget, "[BACKUP] Failed to create backup directory {}: {}", folder.string(),
                      platform::os_error_text(ec));
        return err("Failed to create backup directory: " + platform::os_error_text(ec));
    }
    return folder;
}

bool saved_arks_folder_matches(std::string_view folder, std::string_view map) {
    const std::string f = lower_ascii(folder);
    const std::string m = lower_ascii(map);
    // Equal, or the map continues the folder name after an underscore: folder "TheIsland" fits map
    // "TheIsland_WP", because "theisland_wp" starts with "theisland_". It does not work the other
    // way round, and the added underscore keeps "The" from matching.
    return f == m || m.rfind(f + "_", 0) == 0;
}

bool saved_arks_file_is_kept(std::string_view name) {
    return !is_compressed_archive(name) && !is_dated_ark_copy(name) && !is_temporary(name);
}

// The parameters are taken by value because the coroutine suspends, and references could dangle by
// the time it resumes. The plain pointer work is the exception and must stay valid until the
// writing job has ended.
[[nodiscard]] awaitable<Result<BackupInfo>> create_backup(CreateBackupRequest request,
                                                          std::string backups_directory,
                                                          bool compression_enabled, BackupScopeSettings scope,
                                                          std::shared_ptr<LaunchOptionsFile> launch_options,
                                                          const LongWorkRegistry::Guard* work) {
    const std::string tag = profile_tag(request);
    VAM_LOG_INFO(kLogTarget, "[BACKUP] {} Starting backup operation", tag);
    auto folder = ensure_profile_backup_dir(backups_directory, request.profile_uuid);
    if (!folder.ok()) co_return err(folder.take_error());

    // Runs before the claim, so a marker left by a killed backup cannot make a name look taken.
    remove_backup_leftovers(*folder);

    // The name is claimed by an exclusive create of its marker, so a second backup in the same
    // second takes the next second's name. The archive itself is written beside it and takes its
    // name only once finished: a backup killed half way leaves nothing the listing shows.
    std::chrono::system_clock::time_point started;
    std::string time_text;
    fs::path archive_path;
    std::optional<InProgress> claim;
    for (int attempt = 1;; ++attempt) {
        // Taken anew on each try. The last value supplies the file name, the display name and
        // created_at, so the three agree.
        started = std::chrono::system_clock::now();
        time_text = platform::format_tm(platform::to_local_tm(started), "%Y-%m-%d_%H-%M-%S");
        archive_path = *folder / ("backup_" + time_text + ".zip");
        // Starting from EEXIST makes an archive that already exists count as a clash, just like a
        // marker that is taken.
        int e = EEXIST;
        // The marker alone would not show this: a finished backup has already removed its own,
        // while its archive still holds the name.
        if (!utils::metadata_readable(archive_path)) {
            if (auto got = InProgress::claim(archive_path, e)) {
                // emplace is used because InProgress has no assignment.
                claim.emplace(std::move(*got));
                break;
            }
        }
        // Errors other than a clash, such as a folder that may not be written, would not go away
        // by waiting and end the backup at once.
        if (e != EEXIST || attempt == kNameTries) {
            VAM_LOG_ERROR(kLogTarget, "[BACKUP] {} Failed to create backup file at {}: {}", tag,
                          archive_path.string(), platform::os_error_text(e));
            co_return err("Failed to create backup file: " + platform::os_error_text(e));
        }
        // Waits for the next whole second. At 300.4 ms into the second 699.6 ms remain, cut to
        // 699, and the 5 ms on top wake the task at about 1004 ms. Without them the truncation
        // could wake it in the same second, with the same name.
        const auto into_second = started.time_since_epoch() % std::chrono::seconds(1);
        co_await sleep_for(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::seconds(1) - into_second) +
            std::chrono::milliseconds(5));
    }
    VAM_LOG_INFO(kLogTarget, "[BACKUP] {} Creating backup archive: {}", tag, archive_path.string());

    // The whole backups directory and not just this profile's folder, so that the archives of
    // other profiles are left out too.
    auto skip = canonical_or_none(backups_directory);
    // The claim goes with the writer's job, so its marker goes when the job ends or is dropped,
    // whether or not this task runs on (an end stops the tasks before the blocking work).
    auto written = co_await blocking([&, claim = std::move(claim)] {
        // The archive gets its name inside this call, while the claim is still held, so the
        // writer's file has an owner in the registry up to that point.
        return write_backup_archive(archive_path, tag, request, scope, compression_enabled, skip,
                                    launch_options.get(), work);
    });
    // A failed archive never took its name; the writer has removed its own file.
    if (!written.ok()) co_return err(written.take_error());
    // Still a success: an archive with nothing but metadata is kept and returned, and the warning
    // is the hint.
    if (*written == 0)
        VAM_LOG_WARN(kLogTarget,
                     "[BACKUP] {} Backup archive contains no data files (only metadata). Install path may be "
                     "incorrect: {}",
                     tag, request.install_path);

    std::error_code ec;
    const auto size = fs::file_size(archive_path, ec);
    if (ec) {
        VAM_LOG_ERROR(kLogTarget, "[BACKUP] {} Failed to get backup file size: {}", tag,
                      platform::os_error_text(ec));
        co_return err("Failed to get backup file size: " + platform::os_error_text(ec));
    }
    BackupInfo info;
    info.filename = "backup_" + time_text + ".zip";
    info.display_name = time_text;
    // Turns the underscore between date and time into a space. It has to happen before the
    // description is appended, whose own underscores should stay.
    std::replace(info.display_name.begin(), info.display_name.end(), '_', ' ');
    if (request.description) info.display_name += " - " + *request.description;
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(started.time_since_epoch()).count();
    // The offset belongs to the moment the backup started, not to the present one, in case the
    // clock change falls in between.
    info.created_at = format_rfc3339(started, platform::utc_offset_minutes(secs));
    info.size_bytes = size;
    info.size_formatted = format_file_size(size);
    info.file_path = archive_path.string();
    info.description = request.description;
    VAM_LOG_INFO(kLogTarget, "[BACKUP] {} Backup completed successfully: {} ({}, {} data files)", tag,
                 info.filename, info.size_formatted, *written);
    co_return info;
}

}  // namespace vam::backups
