/*
 * Replaces or creates files by way of a temporary file beside the target, which is synced, read
 * back, compared and validated before it takes the target's name by rename or, for a new file, by
 * hard link where possible. When replacing an existing target keeps failing, the content is
 * written into it in place and checked, with the backup, if one was asked for, as the way back.
 * Writers of one path are serialised by a process-wide lock keyed on the normalised path text,
 * unless the caller opts out. Test hooks can inject faults at the named steps and stand in for the
 * pauses.
 */
#include "utils/atomic_write.hpp"

#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "logging/log.hpp"
#include "model/json.hpp"
#include "platform/os_error.hpp"
#include "platform/synced_file.hpp"
#include "platform/utf8.hpp"
#include "utils/ini_encoding.hpp"
#include "utils/ini_text.hpp"

namespace vam::utils {

namespace fs = std::filesystem;
using atomic_write_testing::Fault;
using atomic_write_testing::Step;

namespace {

// Attempts include the first try and no pause follows the last: replacing pauses for at most 4 x
// 100 = 400 ms in all, reading for at most 2 x 50 = 100 ms.
constexpr int kReplaceAttempts = 5;
constexpr std::chrono::milliseconds kReplaceDelay{100};
constexpr int kReadAttempts = 3;
constexpr std::chrono::milliseconds kReadDelay{50};

struct Hooks {
    std::mutex m;
    atomic_write_testing::FaultHook faults;
    atomic_write_testing::SleepHook sleep;
};
Hooks& hooks() {
    static Hooks h;
    return h;
}

// The hook is copied under the mutex and called after its release, so a hook that blocks or
// installs other hooks cannot deadlock here. No hook means no fault.
std::optional<Fault> fault_at(Step step) {
    atomic_write_testing::FaultHook hook;
    {
        std::lock_guard l(hooks().m);
        hook = hooks().faults;
    }
    if (!hook) return std::nullopt;
    return hook(step);
}

void pause_for(std::chrono::milliseconds d) {
    atomic_write_testing::SleepHook hook;
    {
        std::lock_guard l(hooks().m);
        hook = hooks().sleep;
    }
    if (hook)
        hook(d);
    else
        std::this_thread::sleep_for(d);
}

// Lower case of the letters that have a one-to-one lower-case form (ASCII, Latin-1, Latin
// Extended-A, Greek and Cyrillic capitals); others stay. Used only to make lock keys agree.
char32_t to_lower(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c < 0xC0) return c;
    // 0xD7 is the multiplication sign, which sits among the capitals but has no lower case.
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
    if (c >= 0x100 && c <= 0x17F) {
        // Without this exception the even-number rule below would turn 0x130 into 0x131, and
        // 0x138, which is already lower case, into 0x139.
        if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
        if (c == 0x178) return 0xFF;
        // Capitals and small letters alternate in pairs, but the parity flips in these two
        // stretches: 0x139 becomes 0x13A here, while elsewhere 0x100 becomes 0x101.
        const bool odd_upper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (odd_upper) return (c % 2 == 1) ? c + 1 : c;
        return (c % 2 == 0) ? c + 1 : c;
    }
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    return c;
}

// Lower-cases UTF-8 text one sequence at a time. Sequences of three or four bytes are copied
// unchanged, since to_lower changes nothing above 0x42F, which still fits in two bytes.
std::string lower_key(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        std::size_t n = b0 < 0x80 ? 1 : (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : 4;
        if (i + n > text.size()) n = text.size() - i;
        const auto piece = text.substr(i, n);
        if (n == 1) {
            out.push_back(static_cast<char>(to_lower(b0)));
        } else if (n == 2 && (b0 & 0xE0) == 0xC0) {
            // Five bits of the lead byte and six of the next: C3 84 gives 0xC4, which is lowered
            // to 0xE4 and appended as C3 A4.
            const char32_t cp = ((b0 & 0x1F) << 6) | (static_cast<unsigned char>(piece[1]) & 0x3F);
            append_utf8(out, to_lower(cp));
        } else {
            out.append(piece);
        }
        i += n;
    }
    return out;
}

std::string ext_text(const fs::path& target) {
    const auto ext = target.filename().extension().string();
    return ext.empty() ? std::string() : ext.substr(1);
}

// Swaps the last extension and keeps the folder, because a rename needs both names on one file
// system.
fs::path with_extension(const fs::path& target, const std::string& ext) {
    return target.parent_path() / (target.filename().stem().string() + "." + ext);
}

// A failed deletion of a companion file is never the write's error.
void remove_quietly(const fs::path& p) {
    std::error_code ec;
    fs::remove(p, ec);
}

Status copy_over(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (ec) return err(platform::os_error_text(ec));
    return {};
}

// AccessDenied and SharingViolation are the conflicts that replace_file_with_retry tries again;
// Other sends it straight to the fallback.
ReplaceConflict conflict_of(const std::error_code& ec) {
    if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted)
        return ReplaceConflict::AccessDenied;
    if (ec == std::errc::device_or_resource_busy || ec == std::errc::text_file_busy)
        return ReplaceConflict::SharingViolation;
    return ReplaceConflict::Other;
}

// The one-step replacement: the old target moves to the backup (a second name for the same file,
// or a copy where links are not possible), then the replacement is renamed over the target and
// the folder is forced to the disk.
std::optional<Fault> replace_in_one_step(const fs::path& target, const fs::path& replacement,
                                         const std::optional<fs::path>& backup) {
    if (auto f = fault_at(Step::Replace)) return f;
    std::error_code ec;
    if (backup) {
        // The link fails when the backup name exists, so the caller removes an old backup before
        // each attempt. After the rename the target names the new file while the backup still
        // names the old one.
        fs::create_hard_link(target, *backup, ec);
        if (ec) {
            ec.clear();
            fs::copy_file(target, *backup, fs::copy_options::overwrite_existing, ec);
            if (ec) return Fault{platform::os_error_text(ec), conflict_of(ec)};
        }
    }
    // The new file takes over the old one's permissions, as a replacement in place would.
    std::error_code pec;
    // Set before the rename, so that the new file already has them when it takes the target's
    // name. A failure to read or set them does not stop the replacement.
    const auto perms = fs::status(target, pec).permissions();
    if (!pec) fs::permissions(replacement, perms, pec);
    if (auto f = fault_at(Step::Rename)) return f;
    fs::rename(replacement, target, ec);
    if (ec) return Fault{platform::os_error_text(ec), conflict_of(ec)};
    // The replacement has already taken place, so a failed folder sync is logged and the result
    // stays a success.
    if (auto s = platform::sync_directory(target.parent_path()); !s.ok())
        VAM_LOG_WARN("utils::atomic_write", "[AtomicWrite] Failed to sync folder of {}: {}", target.string(),
                     s.error());
    return std::nullopt;
}

// Everything before the content takes the target's place: the folder, and the temporary file
// written, forced to the disk, read back and checked. The temporary file's path.
Result<fs::path> written_temporary(const fs::path& target, std::string_view content,
                                   const AtomicWriteOptions& o) {
    const auto parent = target.parent_path();
    if (!parent.empty()) {
        std::error_code ec;
        fs::create_directories(parent, ec);
        std::string error;
        if (ec) error = platform::os_error_text(ec);
        if (auto f = fault_at(Step::CreateDirectory)) error = f->text;
        if (!error.empty()) return err("Failed to create directory '" + parent.string() + "': " + error);
    }
    {
        // A folder in the file's place is never replaced (nor written into by the fallback).
        std::error_code ec;
        if (fs::is_directory(fs::symlink_status(target, ec))) return err(platform::os_error_text(EISDIR));
    }
    // The name depends on the target alone, so two writers of one target would share this file;
    // the path lock keeps them apart.
    const auto temp = temp_path_for(target);
    auto file = platform::SyncedFile::create(temp);
    if (auto f = fault_at(Step::CreateTemp)) {
        if (file.ok()) {
            (void)file->close();
            remove_quietly(temp);
        }
        file = err(f->text);
    }
    if (!file.ok()) return err("Failed to create temp file '" + temp.string() + "': " + file.error());

    auto written = file->write_all(content);
    if (auto f = fault_at(Step::WriteTemp)) written = err(f->text);
    if (!written.ok()) {
        (void)file->close();
        remove_quietly(temp);
        return err("Failed to write to temp file '" + temp.string() + "': " + written.error());
    }
    // Synced before the rename: otherwise a crash could leave the target's name on data that never
    // reached the disk.
    auto synced = file->sync();
    if (auto f = fault_at(Step::SyncTemp)) synced = err(f->text);
    if (!synced.ok()) {
        (void)file->close();
        remove_quietly(temp);
        return err("Failed to sync temp file '" + temp.string() + "': " + synced.error());
    }
    (void)file->close();

    // Kinds other than Bytes are read as UTF-8, so content that is not valid UTF-8 is refused
    // here, before validate_content sees it.
    auto back = o.validation == ContentValidation::Bytes ? read_file_bytes(temp) : read_file_utf8(temp);
    if (auto f = fault_at(Step::ReadBack)) {
        // A fault with empty text plays silent corruption: one extra byte makes the comparison
        // below fail. A fault with text plays a read error.
        if (f->text.empty() && back.ok())
            back.value().append("\x01");
        else
            back = err(f->text);
    }
    if (!back.ok()) {
        remove_quietly(temp);
        return err("Failed to read back temp file for verification: " + back.error());
    }
    if (*back != content) {
        remove_quietly(temp);
        return err("Written content doesn't match - possible disk error");
    }
    // A list cleared on purpose may end empty; its bytes are still checked.
    const bool empty_allowed = o.allow_empty && trim_ws(content).empty();
    // With allow_empty, content of nothing but white space is checked as Bytes, which accepts it;
    // otherwise such content is refused unless the kind itself is Bytes.
    if (auto reason = empty_allowed ? validate_content(content, ContentValidation::Bytes)
                                    : validate_content(content, o.validation)) {
        remove_quietly(temp);
        return err("Content validation failed: " + *reason + " - original unchanged");
    }
    return temp;
}

// Takes no lock itself. A failure while preparing the temporary file returns before the target is
// touched.
Status atomic_write_unlocked(const fs::path& target, std::string_view content, const AtomicWriteOptions& o) {
    VAM_TRY(const auto temp, written_temporary(target, content, o));
    return replace_file_with_retry(
        target, temp,
        o.create_backup ? std::optional(backup_path_for(target, o.backup_extension)) : std::nullopt);
}

// The temporary file becomes the target only where no file is: a second name, made in one step
// that fails when the name is taken, so nothing written there meanwhile is replaced. Where the
// file system has no links, the name is looked at just before the rename.
Result<bool> place_new_file(const fs::path& target, const fs::path& temp) {
    std::error_code ec;
    fs::create_hard_link(temp, target, ec);
    const bool linked = !ec;
    // Any other link error counts as taken when something is found at the name. The file_exists
    // test also catches a dangling link, which metadata_readable reports as missing.
    const bool taken = ec == std::errc::file_exists || (!linked && metadata_readable(target));
    if (linked || taken) {
        remove_quietly(temp);
        if (taken) return false;
    } else {
        ec.clear();
        fs::rename(temp, target, ec);
        if (ec) {
            remove_quietly(temp);
            return err("Failed to rename temp file to target: " + platform::os_error_text(ec));
        }
    }
    if (auto s = platform::sync_directory(target.parent_path()); !s.ok())
        VAM_LOG_WARN("utils::atomic_write", "[AtomicWrite] Failed to sync folder of {}: {}", target.string(),
                     s.error());
    return true;
}

std::string section_debug(const std::optional<std::string>& s) {
    return s ? "Some(\"" + *s + "\")" : "None";
}

}  // namespace

// Works on the path's text: C:\Srv\Game.ini and c:/srv/game.ini give one key, and names that
// differ in case alone share a lock. Relative paths and links are not resolved, so callers exclude
// each other only when they name the file the same way.
std::string file_lock_key(const fs::path& path) {
    std::string key = lower_key(platform::decode_utf8_lossy(path.string()));
    for (auto& c : key)
        if (c == '\\') c = '/';
    return key;
}

// Returns the same handle for the same key. Entries are never removed: if one were dropped while
// its lock was held, the next caller would create a second lock for the same path.
FileLockHandle file_lock_for_path(const fs::path& path) {
    static std::mutex registry_mutex;
    static std::map<std::string, FileLockHandle> registry;
    const auto key = file_lock_key(path);
    std::lock_guard l(registry_mutex);
    auto& slot = registry[key];
    if (!slot) slot = std::make_shared<FileLock>();
    return slot;
}

Result<FileLockGuard> acquire_file_lock(const fs::path& path) {
    auto handle = file_lock_for_path(path);
    auto guard = handle->lock();
    if (!guard.ok()) return err("Failed to acquire file lock: " + guard.error());
    return FileLockGuard(std::move(handle), std::move(guard).value());
}

fs::path temp_path_for(const fs::path& target) {
    return with_extension(target, ext_text(target) + ".new");
}

// Game.ini gives Game.ini.bak by default; a given extension replaces the old one, so "old" gives
// Game.old.
fs::path backup_path_for(const fs::path& target, const std::optional<std::string>& backup_extension) {
    return with_extension(target, backup_extension ? *backup_extension : ext_text(target) + ".bak");
}

// Returns the reason for a refusal, or nothing when the content passes. Bytes accepts everything;
// the other kinds first refuse blank content and null bytes, then Json must parse and Ini is
// checked line by line up to the first error.
std::optional<std::string> validate_content(std::string_view content, ContentValidation kind) {
    if (kind == ContentValidation::Bytes) return std::nullopt;
    if (trim_ws(content).empty()) return "Content is empty";
    if (content.find('\0') != std::string_view::npos)
        return "Content contains null bytes (possible binary data)";
    if (kind == ContentValidation::Json) {
        auto parsed = json_parse_value(content);
        if (!parsed.ok()) return "Invalid JSON: " + parsed.error();
    } else if (kind == ContentValidation::Ini) {
        std::optional<std::string> section;
        bool meaningful = false;
        std::size_t n = 0;
        // A byte-order mark is kept by the edits, and is no part of the first line.
        LineSplitter splitter(without_bom(content));
        while (auto raw = splitter.next_owned_segment()) {
            ++n;
            const auto line = trim_ws(*raw);
            if (line.empty() || line.front() == '#' || line.front() == ';') continue;
            if (line.front() == '[') {
                // A lone "[" and "[name" fail here, "[]" fails just below, and "[a]" opens section
                // a.
                if (line.back() != ']' || line.size() < 2)
                    return "Invalid section header at line " + std::to_string(n) +
                           ": missing closing bracket";
                if (line.size() == 2) return "Empty section name at line " + std::to_string(n);
                section = std::string(line.substr(1, line.size() - 2));
                meaningful = true;
                continue;
            }
            const auto eq = line.find('=');
            if (eq != std::string_view::npos) {
                if (trim_ws(line.substr(0, eq)).empty()) return "Empty key at line " + std::to_string(n);
                meaningful = true;
                continue;
            }
            // A line that is neither a header nor a pair is logged and accepted, and counts as
            // content.
            meaningful = true;
            VAM_LOG_WARN("utils::atomic_write", "[AtomicWrite] Unusual INI line at {}: '{}' (section: {})", n,
                         line, section_debug(section));
        }
        if (!meaningful) return "INI file has no meaningful content";
    }
    return std::nullopt;
}

Status atomic_write_file(const fs::path& target, std::string_view content,
                         const AtomicWriteOptions& options) {
    // Without use_lock the caller must keep other writers of this path away. Otherwise the guard
    // lives until return and covers writing, checking and replacing.
    if (!options.use_lock) return atomic_write_unlocked(target, content, options);
    VAM_TRY(auto guard, acquire_file_lock(target));
    return atomic_write_unlocked(target, content, options);
}

Result<bool> atomic_create_file(const fs::path& target, std::string_view content,
                                const AtomicWriteOptions& options) {
    // Declared outside the block so that the lock is held until return rather than dropped at the
    // closing brace.
    std::optional<FileLockGuard> guard;
    if (options.use_lock) {
        VAM_TRY(auto held, acquire_file_lock(target));
        guard.emplace(std::move(held));
    }
    // Saves writing a temporary file when the name is taken. The deciding test comes in
    // place_new_file, since another process may create the file meanwhile.
    if (metadata_readable(target)) return false;
    VAM_TRY(const auto temp, written_temporary(target, content, options));
    return place_new_file(target, temp);
}

// Puts a finished temporary file in the target's place: a plain rename without backup when no
// target is found, else up to five one-step attempts and then the copying fallback. It takes no
// lock itself.
Status replace_file_with_retry(const fs::path& target, const fs::path& temporary,
                               const std::optional<fs::path>& backup) {
    if (!metadata_readable(target)) {
        std::string error;
        if (auto f = fault_at(Step::Replace)) {
            error = f->text;
        } else {
            std::error_code rec;
            fs::rename(temporary, target, rec);
            if (rec) error = platform::os_error_text(rec);
        }
        if (!error.empty()) return err("Failed to rename temp file to target: " + error);
        if (auto s = platform::sync_directory(target.parent_path()); !s.ok())
            VAM_LOG_WARN("utils::atomic_write", "[AtomicWrite] Failed to sync folder of {}: {}",
                         target.string(), s.error());
        return {};
    }

    std::string last_error;
    for (int attempt = 1; attempt <= kReplaceAttempts; ++attempt) {
        if (backup) remove_quietly(*backup);
        auto failure = replace_in_one_step(target, temporary, backup);
        if (!failure) {
            remove_quietly(temporary);
            return {};
        }
        last_error = "ReplaceFileW failed: " + failure->text;
        const bool conflict = failure->conflict != ReplaceConflict::Other;
        // Only a conflict is expected to pass with time, so other failures leave the loop at once;
        // the fifth failure leaves it without a pause.
        if (!conflict || attempt >= kReplaceAttempts) break;
        VAM_LOG_WARN(
            "utils::atomic_write",
            "[AtomicWrite] ReplaceFileW attempt {} failed with sharing/access error, retrying in {}ms...",
            attempt, kReplaceDelay.count());
        pause_for(kReplaceDelay);
    }
    VAM_LOG_WARN("utils::atomic_write", "[AtomicWrite] ReplaceFileW failed after {} retries: {}",
                 kReplaceAttempts, last_error);
    VAM_LOG_INFO("utils::atomic_write", "[AtomicWrite] Attempting fallback copy-based replacement...");

    if (backup) {
        // The failed one-step attempt may have left the backup as a second name of the target;
        // copying onto it would fail, and the in-place write below would change it too.
        remove_quietly(*backup);
        auto copied = copy_over(target, *backup);
        if (auto f = fault_at(Step::FallbackBackup)) copied = err(f->text);
        if (!copied.ok()) {
            remove_quietly(temporary);
            return err("Failed to create backup during fallback: " + copied.error() +
                       ". Original file is intact.");
        }
    }
    // Read before the target is opened for writing, so a failure here leaves the target's content
    // alone.
    auto text = read_file_utf8(temporary);
    if (auto f = fault_at(Step::FallbackRead)) text = err(f->text);
    if (!text.ok()) {
        remove_quietly(temporary);
        return err("Failed to read replacement file during fallback: " + text.error() +
                   ". Original file is intact.");
    }
    // This truncates the target, so from here the old content exists in the backup alone, and a
    // write without a backup has nothing to restore from.
    auto written = write_file_plain(target, *text);
    if (auto f = fault_at(Step::FallbackWrite)) written = err(f->text);
    if (!written.ok()) {
        VAM_LOG_ERROR("utils::atomic_write", "[AtomicWrite] Fallback write failed, restoring from backup...");
        if (backup) {
            if (auto restored = copy_over(*backup, target); !restored.ok())
                VAM_LOG_ERROR("utils::atomic_write", "[AtomicWrite] Failed to restore from backup: {}",
                              restored.error());
        }
        remove_quietly(temporary);
        return err("Failed to write to target during fallback: " + written.error());
    }
    // The content is held in text, so the check below does not need this file.
    remove_quietly(temporary);
    auto check = read_file_utf8(target);
    const bool differs = !check.ok() || *check != *text || fault_at(Step::FallbackVerify).has_value();
    if (differs) {
        VAM_LOG_ERROR("utils::atomic_write",
                      "[AtomicWrite] Post-write verification failed, restoring from backup...");
        if (backup) (void)copy_over(*backup, target);
        return err("Failed to verify written content - restored from backup");
    }
    return {};
}

// Reads text that must not be blank and returns it untrimmed. Blank content is retried like an
// error, because an in-place write empties the file first and a reader without the lock may catch
// it at that moment.
Result<std::string> read_with_retry(const fs::path& path) {
    std::string last_error;
    for (int attempt = 1; attempt <= kReadAttempts; ++attempt) {
        auto text = read_file_utf8(path);
        if (text.ok() && !trim_ws(*text).empty()) return text;
        if (text.ok()) {
            last_error = "File is empty";
            if (attempt < kReadAttempts) {
                VAM_LOG_WARN("utils::atomic_write",
                             "[AtomicWrite] File {} is empty, retrying in {}ms (attempt {}/{})",
                             path.string(), kReadDelay.count(), attempt, kReadAttempts);
                pause_for(kReadDelay);
            }
        } else {
            last_error = text.error();
            if (attempt < kReadAttempts) {
                VAM_LOG_WARN("utils::atomic_write",
                             "[AtomicWrite] Failed to read {}, retrying in {}ms (attempt {}/{}): {}",
                             path.string(), kReadDelay.count(), attempt, kReadAttempts, last_error);
                pause_for(kReadDelay);
            }
        }
    }
    return err("Failed to read " + path.string() + " after " + std::to_string(kReadAttempts) +
               " attempts: " + last_error);
}

// Follows links. A missing file, a dangling link and a path that cannot be examined all give
// false, so false does not prove that the name is free.
bool metadata_readable(const fs::path& path) {
    std::error_code ec;
    const auto st = fs::status(path, ec);
    return !ec && st.type() != fs::file_type::not_found;
}

Result<std::string> read_file_bytes(const fs::path& path) {
    errno = 0;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return err(platform::os_error_text(errno ? errno : ENOENT));
    std::string out;
    char buf[65536];
    for (;;) {
        const auto n = std::fread(buf, 1, sizeof buf, f);
        out.append(buf, n);
        // A short read means the end or an error. A file of 70000 bytes comes as 65536 and 4464,
        // and one of exactly 65536 takes a second read of 0.
        if (n < sizeof buf) {
            if (std::ferror(f)) {
                const int e = errno ? errno : EIO;
                std::fclose(f);
                return err(platform::os_error_text(e));
            }
            break;
        }
    }
    std::fclose(f);
    return out;
}

Result<std::string> read_file_utf8(const fs::path& path) {
    VAM_TRY(std::string bytes, read_file_bytes(path));
    if (!is_valid_utf8(bytes)) return err("stream did not contain valid UTF-8");
    return bytes;
}

// Truncates and writes in place with no temporary file and no sync, so a failure can leave the
// file empty or partial.
Status write_file_plain(const fs::path& path, std::string_view bytes) {
    errno = 0;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return err(platform::os_error_text(errno ? errno : EIO));
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
        const int e = errno ? errno : EIO;
        std::fclose(f);
        return err(platform::os_error_text(e));
    }
    // Buffered data may be handed to the system only at closing, so a full disk can show up here
    // and the result must be checked.
    if (std::fclose(f) != 0) return err(platform::os_error_text(errno ? errno : EIO));
    return {};
}

namespace atomic_write_testing {
ScopedHooks::ScopedHooks(FaultHook faults, SleepHook sleep) {
    std::lock_guard l(hooks().m);
    hooks().faults = std::move(faults);
    hooks().sleep = std::move(sleep);
}
// Resets the hooks to empty rather than to earlier ones, so these scopes must not be nested.
ScopedHooks::~ScopedHooks() {
    std::lock_guard l(hooks().m);
    hooks().faults = nullptr;
    hooks().sleep = nullptr;
}
}  // namespace atomic_write_testing

}  // namespace vam::utils
