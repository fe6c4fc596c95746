#pragma once
// The one reader of the game server's own logs: ShooterGame.log under Saved/Logs and the plugin
// framework's ArkApi_*.log files under Binaries/Win64/logs. A running server holds its log open,
// so every read is a bounded range from the head or the tail, opened with full sharing; nothing
// here reads a log whole, and only the version cache keeps state.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/shared_read.hpp"
#include "runtime/result.hpp"
#include "runtime/runtime.hpp"
#include "utils/install_paths.hpp"

namespace vam::utils {

enum class StartupLogState { Complete, NotComplete, Unreadable };

inline constexpr std::uint64_t kStartupHeadKib = 2048;
inline constexpr std::uint64_t kStartupTailKib = 2048;
inline constexpr std::uint64_t kVersionHeadKib = 256;
inline constexpr std::uint64_t kArkApiTailKib = 256;
inline constexpr std::chrono::seconds kArkApiStaleAfter{300};

// <ShooterGame folder>/Saved/Logs/ShooterGame.log of the installation.
std::filesystem::path shootergame_log_path(const std::filesystem::path& install_path);
// <install>/ShooterGame/Binaries/Win64/logs, spelled exactly so.
std::filesystem::path arkapi_logs_dir(const std::filesystem::path& install_path);

Result<std::string> read_file_range_shared(const std::filesystem::path& path, std::uint64_t offset,
                                           std::uint64_t max_bytes);
// The first kib KiB, decoded as UTF-8 with U+FFFD for broken sequences.
Result<std::string> read_log_head(const std::filesystem::path& path, std::uint64_t kib);
// The last min(size, kib KiB); an empty file is not opened.
Result<std::string> read_log_tail(const std::filesystem::path& path, std::uint64_t kib);
// "Log file not found: <path>" or "Failed to read log file tail: <cause>".
Result<std::string> read_shootergame_log_tail(const std::filesystem::path& install_path, std::uint64_t kib);

// The first word behind "ARK Version: " on the first line that has one; none without.
std::optional<std::string> find_ark_version(std::string_view log_text);

// The game version the server printed at start; none when there is no log, it cannot be read, or
// it holds no version line. Pauses between the three attempts go through `pause`.
std::optional<std::string> read_ark_version_with(const std::filesystem::path& install_path,
                                                 const std::function<void(std::chrono::milliseconds)>& pause);
// The same from a log path the caller has already worked out.
std::optional<std::string> read_ark_version_in(const std::filesystem::path& log_path,
                                               const std::function<void(std::chrono::milliseconds)>& pause);
// The same, with its reads on the blocking pool and timer waits between attempts.
[[nodiscard]] awaitable<std::optional<std::string>> read_ark_version(std::string install_path);

// read_ark_version_in for callers that ask about the same logs again and again (the status loop): a
// version found is kept while the log stays the same file with the same size and modification time,
// and the log is read again as soon as any of them changes. A log modified in the last seconds is
// not kept, since a write in the same tick of the file system's clock would leave its time as it was.
class ArkVersionCache {
  public:
    // `kept_as`, when given, receives the log's stamp when the version is kept, else none.
    std::optional<std::string> read(const std::filesystem::path& log_path,
                                    const std::function<void(std::chrono::milliseconds)>& pause,
                                    std::optional<platform::FileStamp>* kept_as = nullptr);

  private:
    struct Entry {
        platform::FileStamp stamp;
        std::string version;
    };
    std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
};

// The game version of each installation, for the status loop, which asks about every server that is
// up on every pass: the log's path found as ShooterGameDirCache finds it and its version kept as
// ArkVersionCache keeps it, with one look at the log alone while it stays the same file with the same
// size and time. The installation's folder is looked at again once the log changed or is gone: a
// ShooterGame folder renamed, moved or replaced takes the log at the old path with it.
class InstallVersionCache {
  public:
    // Taken as text: a path built on every call would cost more than the look at the log.
    std::optional<std::string> read(const std::string& install_path,
                                    const std::function<void(std::chrono::milliseconds)>& pause);

  private:
    struct Entry {
        std::filesystem::path log;
        platform::FileStamp stamp;
        std::string version;
    };
    ShooterGameDirCache dirs_;
    ArkVersionCache versions_;
    std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
};

// Whether the server has finished starting: the start-up line in ShooterGame.log, else the plugin
// framework's log. Blocks the calling thread for up to five reads with pauses.
StartupLogState is_startup_complete(const std::filesystem::path& install_path);
StartupLogState is_startup_complete_with(const std::filesystem::path& install_path,
                                         const std::function<void(std::chrono::milliseconds)>& pause);
bool is_startup_complete_in_arkapi_log(const std::filesystem::path& install_path);
bool is_arkapi_log_name(std::string_view file_name);

}  // namespace vam::utils
