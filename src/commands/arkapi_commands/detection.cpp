// Whether an installation carries the framework and which version its newest log names, the
// framework's latest release, and whether that release is newer.
#include <charconv>

#include "commands/arkapi_commands/framework.hpp"
#include "logging/log.hpp"
#include "platform/utf8.hpp"
#include "services/alert_service.hpp"  // http_status_text
#include "services/github_release.hpp"
#include "services/http_client.hpp"
#include "utils/atomic_write.hpp"
#include "utils/install_paths.hpp"

namespace vam::commands::arkapi_commands {

namespace {

namespace fs = std::filesystem;
constexpr const char* kArkapiCommandsDetectionLog = "commands::arkapi_commands";
constexpr std::string_view kVersionLine = "[API][info] ARK:SA Api V";
constexpr std::string_view kVersionMark = "ARK:SA Api V";
constexpr std::chrono::seconds kArkApiReleaseTimeout{30};
constexpr std::chrono::seconds kArkApiConnectTimeout{10};

bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool is_version_log_name(std::string_view name) {
    return name.rfind("ArkApi_", 0) == 0 && (ends_with(name, ".log") || ends_with(name, ".txt"));
}

// The code point of the valid UTF-8 sequence at `at`, and its length.
char32_t code_point_at(std::string_view s, std::size_t at, std::size_t& length) {
    const auto b = static_cast<unsigned char>(s[at]);
    if (b < 0x80) {
        length = 1;
        return b;
    }
    length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    char32_t cp = b & (0x3F >> (length - 1));
    for (std::size_t i = 1; i < length && at + i < s.size(); ++i)
        cp = (cp << 6) | (static_cast<unsigned char>(s[at + i]) & 0x3F);
    return cp;
}

// The Unicode White_Space set.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::optional<std::string> version_in(std::string_view text) {
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r' && end < text.size()) line.remove_suffix(1);
        if (line.find(kVersionLine) != std::string_view::npos) {
            std::size_t at = line.find(kVersionMark) + kVersionMark.size();
            std::size_t stop = at;
            while (stop < line.size()) {
                std::size_t length = 1;
                if (is_white_space(code_point_at(line, stop, length))) break;
                stop += length;
            }
            return std::string(line.substr(at, std::min(stop, line.size()) - at));
        }
        if (end == text.size()) break;
        start = end + 1;
    }
    return std::nullopt;
}

std::vector<std::uint32_t> version_tuple(std::string_view text) {
    std::vector<std::uint32_t> out;
    VersionWalk walk{text};
    while (auto n = next_version_number(walk)) out.push_back(*n);
    return out;
}

}  // namespace

std::optional<std::string> read_arkapi_log_version(const fs::path& win64) {
    std::error_code ec;
    fs::directory_iterator it(win64 / "logs", ec);
    if (ec) return std::nullopt;
    std::optional<fs::path> newest;
    fs::file_time_type newest_time{};
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const auto name = platform::decode_utf8_lossy(it->path().filename().string());
        if (!is_version_log_name(name)) continue;
        std::error_code time_ec;
        const auto modified = fs::last_write_time(it->path(), time_ec);
        if (time_ec) continue;
        if (!newest || modified > newest_time) {
            newest = it->path();
            newest_time = modified;
        }
    }
    if (!newest) return std::nullopt;
    auto text = utils::read_file_utf8(*newest);
    if (!text.ok()) return std::nullopt;
    return version_in(*text);
}

ArkApiStatus detect_arkapi_installation(const std::string& install_path) {
    const fs::path win64 = utils::win64_dir(install_path);
    const bool installed = utils::metadata_readable(win64 / "AsaApiLoader.exe") &&
                           utils::metadata_readable(utils::asaapi_dll_path(install_path));
    if (!installed) {
        VAM_LOG_DEBUG(kArkapiCommandsDetectionLog, "[ARKAPI] ArkAPI is not installed");
        return {};
    }
    ArkApiStatus status;
    status.is_installed = true;
    status.version = read_arkapi_log_version(win64);
    status.install_path = platform::decode_utf8_lossy(win64.string());
    VAM_LOG_INFO(kArkapiCommandsDetectionLog, "[ARKAPI] ArkAPI is installed - Version: {}",
                 status.version.value_or("Unknown"));
    return status;
}

std::optional<std::uint32_t> next_version_number(VersionWalk& walk) {
    if (walk.ended) return std::nullopt;
    std::size_t end = walk.text.find('.', walk.next);
    if (end == std::string_view::npos) {
        end = walk.text.size();
        walk.ended = true;
    }
    std::string_view piece = walk.text.substr(walk.next, end - walk.next);
    walk.next = end + 1;
    if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
    if (piece.empty()) return 0u;
    std::uint32_t value = 0;
    auto [ptr, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (ec != std::errc() || ptr != piece.data() + piece.size() || piece.front() == '-') return 0u;
    return value;
}

bool release_is_newer(std::string_view installed, std::string_view tag) {
    while (!tag.empty() && tag.front() == 'v') tag.remove_prefix(1);
    auto current = version_tuple(installed);
    auto latest = version_tuple(tag);
    const std::size_t n = std::max(current.size(), latest.size());
    current.resize(n, 0);
    latest.resize(n, 0);
    return latest > current;
}

[[nodiscard]] awaitable<Result<ArkApiRelease>> fetch_latest_arkapi_release(std::string api_base) {
    VAM_LOG_INFO(kArkapiCommandsDetectionLog, "[ARKAPI] Fetching latest ArkAPI release from GitHub");
    HttpRequest request;
    request.url = api_base + kArkApiReleasePath;
    request.headers = {{"User-Agent", kArkApiUserAgent}};
    request.connect_timeout = kArkApiConnectTimeout;
    request.timeout = kArkApiReleaseTimeout;
    request.https_only = true;
    // A client of its own: nothing of this call is shared with other requests.
    const HttpClient client;
    auto answer = co_await client.send_async(std::move(request));
    if (!answer.ok()) {
        VAM_LOG_ERROR(kArkapiCommandsDetectionLog, "[ARKAPI] Failed to fetch release info: {}",
                      answer.error());
        co_return err("Failed to fetch release info: " + answer.error());
    }
    if (answer->status == 403) {
        VAM_LOG_ERROR(kArkapiCommandsDetectionLog, "[ARKAPI] GitHub API rate limit exceeded");
        co_return err("GitHub API rate limit exceeded. Please try again later.");
    }
    if (!answer->is_success()) {
        const auto status = http_status_text(answer->status);
        VAM_LOG_ERROR(kArkapiCommandsDetectionLog, "[ARKAPI] GitHub API returned status: {}", status);
        co_return err("GitHub API returned status: " + status);
    }
    VAM_CO_TRY(auto doc, read_release_document(answer->body));
    ArkApiRelease release{std::move(doc.tag_name), std::move(doc.name), std::move(doc.download_url)};
    VAM_LOG_INFO(kArkapiCommandsDetectionLog, "[ARKAPI] Latest release found - Version: {}",
                 release.tag_name);
    co_return release;
}

[[nodiscard]] awaitable<Result<std::optional<ArkApiRelease>>> check_arkapi_update_available(
    std::string install_path, std::string api_base) {
    VAM_LOG_INFO(kArkapiCommandsDetectionLog, "[ARKAPI] Checking for updates");
    auto status = co_await blocking([install_path] { return detect_arkapi_installation(install_path); });
    if (!status.is_installed) {
        VAM_LOG_WARN(kArkapiCommandsDetectionLog,
                     "[ARKAPI] Cannot check for updates - ArkAPI is not installed");
        co_return err("ArkAPI is not installed");
    }
    if (!status.version) co_return err("Could not determine current ArkAPI version");
    VAM_CO_TRY(auto release, co_await fetch_latest_arkapi_release(std::move(api_base)));
    std::string_view latest = release.tag_name;
    while (!latest.empty() && latest.front() == 'v') latest.remove_prefix(1);
    if (release_is_newer(*status.version, release.tag_name)) {
        VAM_LOG_INFO(kArkapiCommandsDetectionLog, "[ARKAPI] Update available - Current: {} -> Latest: {}",
                     *status.version, latest);
        co_return std::optional<ArkApiRelease>(std::move(release));
    }
    VAM_LOG_INFO(kArkapiCommandsDetectionLog, "[ARKAPI] Already on latest version ({})", *status.version);
    co_return std::optional<ArkApiRelease>{};
}

}  // namespace vam::commands::arkapi_commands
