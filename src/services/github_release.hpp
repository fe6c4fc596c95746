#pragma once
// What the downloads from GitHub releases share: the REST interface's base address (a setting, so
// that another address can stand in for it) and the choice of a release's archive.
#include <optional>
#include <string>
#include <string_view>

#include "database/sqlite.hpp"
#include "model/json.hpp"
#include "runtime/result.hpp"

namespace vam {

// The setting that holds the REST interface's base address, and its value when unset.
inline constexpr const char* kGithubApiBaseSetting = "github_api_base_url";
inline constexpr const char* kDefaultGithubApiBase = "https://api.github.com";

// The base address from the settings, without trailing slashes; the public one when unset or
// unreadable.
std::string github_api_base(database::Connection& conn);

// The first element of a release's "assets" that is an object whose "name" is a text ending in
// ".zip" (case-sensitive).
std::optional<Json> pick_zip_release_asset(const Json& assets);

// What a release answer must hold: a "tag_name" text, an "assets" array with a ZIP archive (by
// pick_zip_release_asset) that has a "browser_download_url" text. The title is the tag when it is no
// text. Failures: "Failed to parse release data: " and the parser's text, "Missing tag_name in
// release data", "No assets found in release", "No zip file found in release assets", "Missing
// download URL".
struct ReleaseDocument {
    std::string tag_name;
    std::string name;
    std::string download_url;
    std::optional<std::string> body;
};
Result<ReleaseDocument> read_release_document(std::string_view text);

}  // namespace vam
