#include "utils/shootergame_log_reader.hpp"

#include <cstdio>
#include <thread>
#include <vector>

#include "logging/log.hpp"
#include "platform/shared_read.hpp"
#include "platform/utf8.hpp"
#include "utils/install_paths.hpp"
#include "utils/rcon_text.hpp"

namespace vam::utils {

namespace fs = std::filesystem;

namespace {

constexpr const char* kShootergameLogReaderLog = "utils::shootergame_log_reader";
constexpr std::string_view kStartupLine = "Server has completed startup and is now advertising for join.";
constexpr std::string_view kStartupShort = "is now advertising for join";
constexpr std::string_view kArkApiStartup = "[STARTUP] Game thread stabilized";
constexpr int kStartupAttempts = 5;
constexpr int kVersionAttempts = 3;

void print_reader_err(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

bool has_startup_line(std::string_view text) {
    return text.find(kStartupLine) != std::string_view::npos ||
           text.find(kStartupShort) != std::string_view::npos;
}

std::optional<std::uint64_t> size_if_present(const fs::path& path) {
    std::error_code ec;
    // The usual case, a log that is there, costs one look at the file.
    if (auto size = fs::file_size(path, ec); !ec) return size;
    auto st = fs::status(path, ec);
    if (ec || !fs::exists(st)) return std::nullopt;
    auto size = fs::file_size(path, ec);
    if (ec) return std::uint64_t{0};
    return size;
}

void real_sleep(std::chrono::milliseconds d) {
    std::this_thread::sleep_for(d);
}

}  // namespace

fs::path shootergame_log_path(const fs::path& install_path) {
    return logs_dir(install_path) / "ShooterGame.log";
}

fs::path arkapi_logs_dir(const fs::path& install_path) {
    return install_path / "ShooterGame" / "Binaries" / "Win64" / "logs";
}

Result<std::string> read_file_range_shared(const fs::path& path, std::uint64_t offset,
                                           std::uint64_t max_bytes) {
    return platform::read_file_range_shared(path, offset, max_bytes);
}

Result<std::string> read_log_head(const fs::path& path, std::uint64_t kib) {
    VAM_TRY(auto bytes, read_file_range_shared(path, 0, kib * 1024));
    return platform::decode_utf8_lossy(bytes);
}

Result<std::string> read_log_tail(const fs::path& path, std::uint64_t kib) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec) return err(ec.message());
    if (size == 0) return std::string();
    const std::uint64_t n = std::min<std::uint64_t>(size, kib * 1024);
    VAM_TRY(auto bytes, read_file_range_shared(path, size - n, n));
    return platform::decode_utf8_lossy(bytes);
}

Result<std::string> read_shootergame_log_tail(const fs::path& install_path, std::uint64_t kib) {
    const fs::path path = shootergame_log_path(install_path);
    if (!size_if_present(path)) return err("Log file not found: " + path.string());
    auto tail = read_log_tail(path, kib);
    if (!tail.ok()) return err("Failed to read log file tail: " + tail.error());
    return tail;
}

std::optional<std::string> find_ark_version(std::string_view text) {
    for (std::string_view line : rcon_text::split_lines(text)) {
        if (line.find("ARK Version:") == std::string_view::npos) continue;
        const auto at = line.find("ARK Version: ");
        if (at == std::string_view::npos) continue;
        std::string_view rest = rcon_text::trim(line.substr(at + 13));
        // The first word ends where Unicode white space begins.
        std::size_t end = 0;
        while (end < rest.size()) {
            const std::string_view from = rest.substr(end);
            const std::string_view trimmed = rcon_text::trim(from);
            if (trimmed.empty() || trimmed.data() != from.data()) break;
            ++end;
        }
        std::string_view word = rest.substr(0, end);
        if (!word.empty()) return std::string(word);
    }
    return std::nullopt;
}

std::optional<std::string> read_ark_version_with(
    const fs::path& install_path, const std::function<void(std::chrono::milliseconds)>& pause) {
    return read_ark_version_in(shootergame_log_path(install_path), pause);
}

std::optional<std::string> read_ark_version_in(const fs::path& path,
                                               const std::function<void(std::chrono::milliseconds)>& pause) {
    if (!size_if_present(path)) return std::nullopt;
    std::string last_error;
    for (int attempt = 0; attempt < kVersionAttempts; ++attempt) {
        auto head = read_log_head(path, kVersionHeadKib);
        if (head.ok()) return find_ark_version(*head);
        last_error = head.error();
        if (attempt + 1 < kVersionAttempts) pause(std::chrono::milliseconds(100 << attempt));
    }
    print_reader_err("Failed to read beginning of log file after " + std::to_string(kVersionAttempts) +
                     " attempts: " + last_error + " (path: " + path.string() + ")");
    print_reader_err("Failed to read log file " + path.string());
    return std::nullopt;
}

std::optional<std::string> ArkVersionCache::read(const fs::path& log_path,
                                                 const std::function<void(std::chrono::milliseconds)>& pause,
                                                 std::optional<platform::FileStamp>* kept_as) {
    if (kept_as) kept_as->reset();
    const auto before = platform::file_stamp(log_path);
    if (before) {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(log_path.native());
        if (it != entries_.end() && it->second.stamp == *before) {
            if (kept_as) *kept_as = *before;
            return it->second.version;
        }
    }
    auto version = read_ark_version_in(log_path, pause);
    // The stamp's time counts from the UNIX epoch, as the system clock does.
    const auto now_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    std::lock_guard lock(mutex_);
    // Kept only when the log was the same before and after the read, and not just written.
    const bool settled = before && version && now_ns - before->modified_ns >= std::int64_t{2000000000} &&
                         platform::file_stamp(log_path) == before;
    if (settled) {
        entries_[log_path.native()] = Entry{*before, *version};
        if (kept_as) *kept_as = *before;
    } else {
        entries_.erase(log_path.native());
    }
    return version;
}

std::optional<std::string> InstallVersionCache::read(
    const std::string& install_path, const std::function<void(std::chrono::milliseconds)>& pause) {
    {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(install_path);
        if (it != entries_.end()) {
            if (platform::file_stamp(it->second.log) == it->second.stamp) return it->second.version;
            entries_.erase(it);
        }
    }
    bool folder_kept = false;
    const fs::path log = dirs_.log_path(install_path, &folder_kept);
    std::optional<platform::FileStamp> stamp;
    auto version = versions_.read(log, pause, &stamp);
    // Only what both caches keep is kept here: a folder or a log changed in the last seconds is
    // looked at in full again.
    if (folder_kept && stamp && version) {
        std::lock_guard lock(mutex_);
        entries_[install_path] = Entry{log, *stamp, *version};
    }
    return version;
}

[[nodiscard]] awaitable<std::optional<std::string>> read_ark_version(std::string install_path) {
    const fs::path path = shootergame_log_path(install_path);
    if (!size_if_present(path)) co_return std::nullopt;
    std::string last_error;
    for (int attempt = 0; attempt < kVersionAttempts; ++attempt) {
        Result<std::string> head = err("");
        try {
            head = co_await blocking([path] { return read_log_head(path, kVersionHeadKib); });
        } catch (const std::exception& e) {
            head = err(e.what());
        }
        if (head.ok()) co_return find_ark_version(*head);
        last_error = head.error();
        if (attempt + 1 < kVersionAttempts) co_await sleep_for(std::chrono::milliseconds(100 << attempt));
    }
    print_reader_err("Failed to read beginning of log file after " + std::to_string(kVersionAttempts) +
                     " attempts: " + last_error + " (path: " + path.string() + ")");
    print_reader_err("Failed to read log file " + path.string());
    co_return std::nullopt;
}

bool is_arkapi_log_name(std::string_view name) {
    return name.size() >= 11 && name.substr(0, 7) == "ArkApi_" && name.substr(name.size() - 4) == ".log";
}

bool is_startup_complete_in_arkapi_log(const fs::path& install_path) {
    const fs::path dir = arkapi_logs_dir(install_path);
    std::error_code ec;
    if (!fs::exists(dir, ec) || ec) return false;
    fs::directory_iterator it(dir, ec);
    if (ec) return false;
    std::optional<fs::path> newest;
    fs::file_time_type newest_time{};
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const auto& entry = *it;
        if (!is_arkapi_log_name(platform::decode_utf8_lossy(entry.path().filename().string()))) continue;
        std::error_code tec;
        auto t = entry.last_write_time(tec);
        if (tec) continue;
        if (!newest || t >= newest_time) {
            newest = entry.path();
            newest_time = t;
        }
    }
    if (!newest) return false;
    std::error_code mec;
    const auto written = fs::last_write_time(*newest, mec);
    const auto now = fs::file_time_type::clock::now();
    if (!mec && written <= now) {
        const auto age = std::chrono::duration_cast<std::chrono::seconds>(now - written);
        if (now - written > kArkApiStaleAfter) {
            VAM_LOG_DEBUG(kShootergameLogReaderLog, "[LOG_READER] Skipping stale ArkApi log ({}s old): {}",
                          age.count(), newest->string());
            return false;
        }
    }
    auto tail = read_log_tail(*newest, kArkApiTailKib);
    if (!tail.ok()) return false;
    if (tail->find(kArkApiStartup) == std::string::npos) return false;
    VAM_LOG_DEBUG(kShootergameLogReaderLog, "[LOG_READER] Server startup confirmed via ArkApi log: {}",
                  newest->string());
    return true;
}

StartupLogState is_startup_complete_with(const fs::path& install_path,
                                         const std::function<void(std::chrono::milliseconds)>& pause) {
    const fs::path path = shootergame_log_path(install_path);
    if (!size_if_present(path)) {
        VAM_LOG_DEBUG(kShootergameLogReaderLog, "[LOG_READER] Log file does not exist: {}", path.string());
        return is_startup_complete_in_arkapi_log(install_path) ? StartupLogState::Complete
                                                               : StartupLogState::NotComplete;
    }
    const std::uint64_t size = size_if_present(path).value_or(0);
    Result<std::string> head = err("");
    for (int attempt = 0; attempt < kStartupAttempts; ++attempt) {
        head = read_log_head(path, kStartupHeadKib);
        if (head.ok()) break;
        if (attempt + 1 < kStartupAttempts) pause(std::chrono::milliseconds(100 << attempt));
    }
    if (!head.ok()) {
        print_reader_err("Failed to read beginning of log file after " + std::to_string(kStartupAttempts) +
                         " attempts: " + head.error() + " (path: " + path.string() + ")");
        VAM_LOG_WARN(kShootergameLogReaderLog,
                     "[LOG_READER] Failed to read ShooterGame.log after retries (file size: {} bytes): {}",
                     size, path.string());
        return is_startup_complete_in_arkapi_log(install_path) ? StartupLogState::Complete
                                                               : StartupLogState::Unreadable;
    }
    if (has_startup_line(*head)) return StartupLogState::Complete;
    VAM_LOG_DEBUG(
        kShootergameLogReaderLog,
        "[LOG_READER] Startup pattern NOT found in log head ({} bytes read, file size: {} bytes): {}",
        head->size(), size, path.string());
    if (size > kStartupHeadKib * 1024) {
        auto tail = read_log_tail(path, kStartupTailKib);
        if (tail.ok() && has_startup_line(*tail)) return StartupLogState::Complete;
    }
    return is_startup_complete_in_arkapi_log(install_path) ? StartupLogState::Complete
                                                           : StartupLogState::NotComplete;
}

StartupLogState is_startup_complete(const fs::path& install_path) {
    return is_startup_complete_with(install_path, real_sleep);
}

}  // namespace vam::utils
