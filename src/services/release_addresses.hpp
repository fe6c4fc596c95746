#pragma once
// Where the application's own releases and the maker's community lists are fetched from. Each
// address is a setting; when it is unset the build's value is used, which a build without one
// leaves empty, so no fetch goes anywhere until an address is configured.
#include <string>
#include <string_view>

#include "database/sqlite.hpp"

namespace vam {

// owner/name of the repository whose release list the update check reads.
inline constexpr const char* kAppReleaseRepositorySetting = "app_release_repository";
// The raw-file address of the community repository; the files are read from its branch "main".
inline constexpr const char* kCommunityContentBaseSetting = "community_content_base_url";

std::string_view default_app_release_repository();
std::string_view default_community_content_base_url();

// The setting's value; `fallback` when it is unset, empty or cannot be read.
std::string setting_or(database::Connection& conn, std::string_view key, std::string_view fallback);

// `base` + "/" + `path` with one "/" between them.
std::string join_address(std::string base, std::string_view path);

}  // namespace vam
