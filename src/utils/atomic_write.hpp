#pragma once
// The crash-safe file writer. A write goes to a temporary file beside the target, is forced to the
// disk, read back and compared, checked, and only then put in the target's place in one step, the
// previous content kept as a backup. Whatever step fails, the target keeps its old content.
//
// One lock per file path, shared by every writer of that file: callers that read, change and
// write a file in one sequence hold it around the whole sequence and write with use_lock off.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "runtime/result.hpp"
#include "utils/locked.hpp"

namespace vam::utils {

// None still refuses empty content and NUL bytes; Bytes takes any content, empty included (a list
// the operator cleared).
enum class ContentValidation { None, Json, Ini, Bytes };

struct AtomicWriteOptions {
    // Extension of the backup file; when absent, the target's own extension followed by ".bak".
    std::optional<std::string> backup_extension;
    bool create_backup = false;
    bool use_lock = false;
    ContentValidation validation = ContentValidation::None;
    // Content that is empty after trimming is written (a file whose last key was taken out).
    bool allow_empty = false;
};

using FileLock = Locked<std::monostate>;
using FileLockHandle = std::shared_ptr<FileLock>;

// The lock of a path; paths that differ only in letter case or in the kind of slash share one.
FileLockHandle file_lock_for_path(const std::filesystem::path& path);
std::string file_lock_key(const std::filesystem::path& path);

// A held file lock (the handle stays alive as long as the guard).
class FileLockGuard {
  public:
    FileLockGuard(FileLockHandle handle, FileLock::Guard guard)
        : handle_(std::move(handle)), guard_(std::move(guard)) {}

  private:
    FileLockHandle handle_;
    FileLock::Guard guard_;
};
// Acquires the path's lock (blocking); a poisoned lock gives
// "Failed to acquire file lock: poisoned lock: another task failed inside".
Result<FileLockGuard> acquire_file_lock(const std::filesystem::path& path);

Status atomic_write_file(const std::filesystem::path& target, std::string_view content,
                         const AtomicWriteOptions& options);
// As atomic_write_file for a file made only where none is (a default): a file that stands at the
// target by the time the content is ready (a copy's, another writer's) is kept. Whether the file
// was made.
Result<bool> atomic_create_file(const std::filesystem::path& target, std::string_view content,
                                const AtomicWriteOptions& options);
// Puts the temporary file in the target's place, keeping the old target at `backup` when given.
Status replace_file_with_retry(const std::filesystem::path& target, const std::filesystem::path& temporary,
                               const std::optional<std::filesystem::path>& backup);
// Reads a whole file as UTF-8 text; never returns a blank text (retries a briefly empty file).
Result<std::string> read_with_retry(const std::filesystem::path& path);

// The companions of a target: "Game.ini" gives "Game.ini.new" and, with "ini.bak", "Game.ini.bak".
std::filesystem::path temp_path_for(const std::filesystem::path& target);
std::filesystem::path backup_path_for(const std::filesystem::path& target,
                                      const std::optional<std::string>& backup_extension);

// The content check run before the target is touched; the reason when it fails.
std::optional<std::string> validate_content(std::string_view content, ContentValidation kind);

// Whether anything stands at the path whose metadata can be read (links followed).
bool metadata_readable(const std::filesystem::path& path);

// Plain whole-file access (no temporary file, no lock). Errors are the system's texts.
Result<std::string> read_file_bytes(const std::filesystem::path& path);
// As read_file_bytes, failing with "stream did not contain valid UTF-8" for other bytes.
Result<std::string> read_file_utf8(const std::filesystem::path& path);
// Creates or truncates the file and writes the bytes.
Status write_file_plain(const std::filesystem::path& path, std::string_view bytes);

// How a replacement failed: the conflicts that are worth retrying, and everything else.
enum class ReplaceConflict { Other, AccessDenied, SharingViolation };

namespace atomic_write_testing {
// Points at which a test can make the writer fail.
enum class Step {
    CreateDirectory,
    CreateTemp,
    WriteTemp,
    SyncTemp,
    ReadBack,  // a fault with an empty text makes the read-back differ from the content
    Replace,   // the one-step replacement; `conflict` chooses retry or fallback
    Rename,    // the rename inside the one-step replacement, after the backup was made
    FallbackBackup,
    FallbackRead,
    FallbackWrite,
    FallbackVerify,  // the check after the fallback write sees other content
};
struct Fault {
    std::string text;
    ReplaceConflict conflict = ReplaceConflict::Other;
};
using FaultHook = std::function<std::optional<Fault>(Step)>;
using SleepHook = std::function<void(std::chrono::milliseconds)>;

// Installs the hooks for the scope's lifetime (process-wide); a sleep hook replaces the waits.
class ScopedHooks {
  public:
    explicit ScopedHooks(FaultHook faults, SleepHook sleep = {});
    ~ScopedHooks();
    ScopedHooks(const ScopedHooks&) = delete;
    ScopedHooks& operator=(const ScopedHooks&) = delete;
};
}  // namespace atomic_write_testing

}  // namespace vam::utils
