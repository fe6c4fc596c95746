#include "commands/updater_commands/releases.hpp"

#include <limits>

#include "database/settings.hpp"
#include "logging/log.hpp"
#include "model/json_text.hpp"
#include "services/alert_service.hpp"
#include "services/http_client.hpp"
#include "services/local_bridge_release.hpp"
#include "services/release_addresses.hpp"

namespace vam::commands::updater_commands {

namespace {

constexpr const char* kUpdaterCommandsReleasesLog = "commands::updater_commands";

std::string_view without_leading_v(std::string_view text) {
    while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
    return text;
}

// One optional "+", then one or more of 0-9, within 32 bits.
std::optional<std::uint32_t> version_number(std::string_view part) {
    if (!part.empty() && part.front() == '+') part.remove_prefix(1);
    if (part.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char ch : part) {
        if (ch < '0' || ch > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(ch - '0');
        if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

std::vector<std::string_view> split_dots(std::string_view text) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto dot = text.find('.');
        parts.push_back(text.substr(0, dot));
        if (dot == std::string_view::npos) return parts;
        text.remove_prefix(dot + 1);
    }
}

const char* release_yes_no(bool b) {
    return b ? "true" : "false";
}

AppUpdateInfo nothing_on_channel(const std::string& current) {
    AppUpdateInfo info;
    info.current_version = current;
    return info;
}

AppUpdateInfo candidate_info(const GitHubRelease& release, const std::string& current, bool beta) {
    const std::string latest = release_version_text(release.tag_name);
    AppUpdateInfo info = nothing_on_channel(current);
    info.latest_version = latest;
    if (!is_newer_version(current, latest)) {
        if (beta)
            VAM_LOG_INFO(kUpdaterCommandsReleasesLog,
                         "[UPDATER] No update available. Current: {}, Latest: {}", current, latest);
        else
            VAM_LOG_INFO(kUpdaterCommandsReleasesLog,
                         "[UPDATER] No stable update available. Current: {}, Latest stable: {}", current,
                         latest);
        return info;
    }
    if (beta)
        VAM_LOG_INFO(kUpdaterCommandsReleasesLog, "[UPDATER] Update available: {} -> {} (prerelease: {})",
                     current, latest, release_yes_no(release.prerelease));
    else
        VAM_LOG_INFO(kUpdaterCommandsReleasesLog, "[UPDATER] Stable update available: {} -> {}", current,
                     latest);
    info.available = true;
    info.body = release.body;
    info.date = release.published_at;
    info.is_prerelease = beta && release.prerelease;
    return info;
}

}  // namespace

std::optional<VersionTriple> parse_version(std::string_view text) {
    const auto parts = split_dots(without_leading_v(text));
    if (parts.size() < 2) return std::nullopt;
    auto major = version_number(parts[0]);
    auto minor = version_number(parts[1]);
    std::optional<std::uint32_t> patch = 0;
    if (parts.size() >= 3) patch = version_number(parts[2].substr(0, parts[2].find('-')));
    if (!major || !minor || !patch) return std::nullopt;
    return VersionTriple{*major, *minor, *patch};
}

bool is_newer_version(std::string_view current, std::string_view release) {
    const auto running = parse_version(current);
    const auto offered = parse_version(release);
    return running && offered && *offered > *running;
}

std::string release_version_text(std::string_view tag) {
    return std::string(without_leading_v(tag));
}

const GitHubRelease* stable_candidate(const std::vector<GitHubRelease>& releases) {
    for (const auto& r : releases)
        if (!r.prerelease) return &r;
    return nullptr;
}

const GitHubRelease* beta_candidate(const std::vector<GitHubRelease>& releases) {
    return releases.empty() ? nullptr : &releases.front();
}

ReleaseSource read_release_source(database::Connection& conn) {
    ReleaseSource source;
    source.api_base = setting_or(conn, kGithubApiBaseSetting, kDefaultGithubApiBase);
    source.repository = setting_or(conn, kAppReleaseRepositorySetting, default_app_release_repository());
    return source;
}

[[nodiscard]] awaitable<Result<std::vector<GitHubRelease>>> fetch_app_releases(ReleaseSource source) {
    if (source.repository.empty() || source.api_base.empty()) co_return err(std::string(kUpdatesFromSource));
    HttpRequest request;
    request.url = join_address(source.api_base, "repos/" + source.repository + "/releases");
    request.headers = {{"Accept", "application/vnd.github.v3+json"},
                       {"User-Agent", std::string(kReleaseUserAgent)}};
    request.connect_timeout = source.connect_timeout;
    request.timeout = source.timeout;
    // The list decides what the application installs: never over plain HTTP to another machine.
    request.https_only = true;
    // A client of its own: the request touches no shared connection state.
    const HttpClient http;
    auto response = co_await http.send_async(std::move(request));
    if (!response.ok()) co_return err("Failed to fetch releases: " + response.error());
    if (!response->is_success())
        co_return err("GitHub API returned status: " + http_status_text(response->status));
    auto releases = json_read_text<std::vector<GitHubRelease>>(response->body);
    if (!releases.ok()) co_return err("Failed to parse releases: " + releases.error());
    std::erase_if(*releases, [](const GitHubRelease& r) { return r.draft; });
    co_return std::move(*releases);
}

AppUpdateInfo update_info_for(const std::vector<GitHubRelease>& releases, const std::string& current,
                              bool beta) {
    if (beta) {
        const auto* candidate = beta_candidate(releases);
        return candidate ? candidate_info(*candidate, current, true) : nothing_on_channel(current);
    }
    if (releases.empty()) {
        VAM_LOG_INFO(kUpdaterCommandsReleasesLog, "[UPDATER] No releases found on GitHub");
        return nothing_on_channel(current);
    }
    const auto* candidate = stable_candidate(releases);
    if (!candidate) {
        VAM_LOG_INFO(kUpdaterCommandsReleasesLog,
                     "[UPDATER] No stable releases found (all are pre-releases)");
        return nothing_on_channel(current);
    }
    return candidate_info(*candidate, current, false);
}

}  // namespace vam::commands::updater_commands
