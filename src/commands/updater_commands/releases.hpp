#pragma once
// The application's own releases: the release list of its repository, the version rule that says
// whether a release is newer than the running build, and the candidates of the stable and beta
// channels. The update check and the update installation share them.
#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/sqlite.hpp"
#include "model/web_services.hpp"
#include "runtime/asio.hpp"
#include "runtime/result.hpp"

namespace vam::commands::updater_commands {

inline constexpr std::string_view kReleaseUserAgent = "VelkorVizIverizovArurodEdidovu";
inline constexpr std::string_view kBetaOptInSetting = "ui_opt_in_beta_updates";
// The answer of a build that names no release repository, as one built from a clone is: the pages
// show it as the build's state.
inline constexpr std::string_view kUpdatesFromSource =
    "This build updates from its source: pull and build it again (it names no release repository)";

struct VersionTriple {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t patch = 0;
    auto operator<=>(const VersionTriple&) const = default;
};

// "major.minor[.patch[-anything][.ignored...]]" after any leading lowercase "v"s; each number an
// unsigned 32-bit decimal with one optional "+". None when the text is not such a version.
std::optional<VersionTriple> parse_version(std::string_view text);
// True only when both parse and the release's triple is the greater.
bool is_newer_version(std::string_view current, std::string_view release);
// A release's version text: its tag without its leading "v"s.
std::string release_version_text(std::string_view tag);

// Stable: the first release that is no pre-release; beta: the first release. Null when none.
const GitHubRelease* stable_candidate(const std::vector<GitHubRelease>& releases);
const GitHubRelease* beta_candidate(const std::vector<GitHubRelease>& releases);

struct ReleaseSource {
    std::string api_base;
    std::string repository;  // owner/name
    std::chrono::milliseconds connect_timeout{10000};
    std::chrono::milliseconds timeout{60000};
};
// The source as the settings give it now.
ReleaseSource read_release_source(database::Connection& conn);

// The release list without drafts, in the service's order. Fails with "Failed to fetch releases: ",
// "GitHub API returned status: " or "Failed to parse releases: " and the cause.
[[nodiscard]] awaitable<Result<std::vector<GitHubRelease>>> fetch_app_releases(ReleaseSource source);

// The check's answer for a fetched list, on the beta channel or the stable one.
AppUpdateInfo update_info_for(const std::vector<GitHubRelease>& releases, const std::string& current,
                              bool beta);

}  // namespace vam::commands::updater_commands
