/*
 * Reports on the shared server cache: whether its folder and server executable are there, its
 * timestamp and its size in MB, and from those whether a new download is due.
 * get_server_cache_info_impl does the disk work synchronously, so the coroutines that need it run
 * it through blocking(), because the size walk goes through the whole tree. The freshness decision
 * takes the current time as an argument and touches no disk. The folder picker at the end shares
 * only the blocking() pattern with the rest.
 */
#include "commands/steamcmd_commands.hpp"

#include <cctype>
#include <fstream>
#include <limits>
#include <sstream>
#include <vector>

#include "commands/steamcmd_commands/bootstrap.hpp"
#include "platform/os_error.hpp"
#include "platform/utf8.hpp"
#include "utils/time.hpp"

namespace vam::commands::steamcmd_commands {

namespace fs = std::filesystem;

namespace {

bool cache_path_exists(const fs::path& p) {
    std::error_code ec;
    // status follows links, so a link whose target is gone reads as absent. The error_code form
    // keeps a failed lookup from throwing.
    return fs::exists(fs::status(p, ec));
}

std::optional<std::string> read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the sequence length: 0xE2 >> 4 is 0xE, so three bytes are expected.
        // A stray continuation byte or 0xFF gives 0 and is refused.
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return false;
        i += n;
    }
    return true;
}

}  // namespace

Result<std::uint64_t> directory_size_bytes(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return err(platform::os_error_text(ec));
    std::uint64_t total = 0;
    // Subfolders are walked with an explicit stack: deep trees cannot exhaust the call stack.
    std::vector<fs::path> pending;
    auto take = [&](fs::directory_iterator& dir) {
        for (; dir != fs::directory_iterator(); dir.increment(ec)) {
            if (ec) break;
            std::error_code sec;
            const auto& entry = *dir;
            // Asks about the link itself, not its target; otherwise a link to a folder would look
            // like a folder and be queued below.
            const auto link = entry.symlink_status(sec);
            if (sec) continue;
            if (fs::is_symlink(link)) {
                const auto target = entry.status(sec);
                if (!sec && fs::is_regular_file(target)) {
                    const auto size = fs::file_size(entry.path(), sec);
                    if (!sec) total += size;
                }
                continue;
            }
            if (fs::is_regular_file(link)) {
                const auto size = entry.file_size(sec);
                if (!sec) total += size;
            } else if (fs::is_directory(link)) {
                pending.push_back(entry.path());
            }
        }
    };
    take(it);
    while (!pending.empty()) {
        // Moved out before pop_back destroys the element. take() may also grow the vector, so a
        // reference into it would not survive.
        const fs::path next = std::move(pending.back());
        pending.pop_back();
        std::error_code lec;
        fs::directory_iterator sub(next, lec);
        if (lec) continue;  // an unlistable subfolder adds nothing
        // take() shares this code between folders. A listing that broke off leaves it set, and the
        // next folder would then stop at its first entry.
        ec.clear();
        take(sub);
    }
    return total;
}

std::optional<std::uint64_t> parse_version_timestamp(std::string_view text) {
    auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    // The sign goes after the trimming, so " +42\n" gives 42, while "+ 42" fails on the inner
    // space and a lone "+" is empty.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so v never wraps: 18446744073709551615 is accepted, and the
        // same number ending in 6 is refused.
        if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

ServerCacheInfo get_server_cache_info_impl(const std::string& cache_directory) {
    const fs::path server = layout::server_cache(cache_directory);
    ServerCacheInfo info;
    info.cache_path = platform::decode_utf8_lossy(server.string());
    if (!cache_path_exists(server)) return info;
    info.exists = true;
    info.has_executable =
        cache_path_exists(server / "ShooterGame" / "Binaries" / "Win64" / "ArkAscendedServer.exe");
    const fs::path stamp = server / "version.txt";
    if (cache_path_exists(stamp)) {
        auto text = read_text(stamp);
        // Text that is not UTF-8 or not a number leaves the timestamp empty, which later counts as
        // needing an update.
        if (text && valid_utf8(*text)) info.version_timestamp = parse_version_timestamp(*text);
    }
    auto size = directory_size_bytes(server);
    // Bytes to units of 1024 * 1024: 5368709120 bytes give 5120.0. If the folder cannot be listed,
    // size_mb keeps its default.
    if (size.ok()) info.size_mb = static_cast<double>(*size) / 1048576.0;
    return info;
}

bool server_cache_update_needed_at(const ServerCacheInfo& info, std::int64_t now) {
    if (!info.exists || !info.has_executable || !info.version_timestamp) return true;
    // A stamp in the future wraps to a huge age, which asks for the download.
    return static_cast<std::uint64_t>(now) - *info.version_timestamp >= kServerCacheMaxAgeSeconds;
}

[[nodiscard]] awaitable<Result<ServerCacheInfo>> get_server_cache_info(std::string cache_directory) {
    co_return co_await blocking([cache_directory] { return get_server_cache_info_impl(cache_directory); });
}

[[nodiscard]] awaitable<Result<bool>> check_server_cache_update_needed(std::string cache_directory) {
    auto info = co_await blocking([cache_directory] { return get_server_cache_info_impl(cache_directory); });
    co_return server_cache_update_needed_at(info, unix_seconds_now());
}

[[nodiscard]] awaitable<Result<std::string>> show_folder_dialog(std::string title, std::string default_path,
                                                                ipc::State<shell::WindowShell> shell) {
    auto picker = shell.ptr;
    auto chosen =
        co_await blocking([picker, title, default_path] { return picker->pick_folder(title, default_path); });
    // A failed dialog and a cancelled one give the same error. Past this check both the result and
    // the optional inside it hold a value, hence the double dereference.
    if (!chosen.ok() || !*chosen) co_return err("Dialog was cancelled or failed");
    co_return **chosen;
}

}  // namespace vam::commands::steamcmd_commands
