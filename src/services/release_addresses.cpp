/*
 * Picks a configured address or the value built in, and joins address parts, so callers need not
 * tell an unset setting from an emptied one.
 */
#include "services/release_addresses.hpp"

#include "database/settings.hpp"

// The build sets these for this file only (cmake/ui.cmake).
#ifndef VAM_APP_RELEASE_REPOSITORY
#define VAM_APP_RELEASE_REPOSITORY ""
#endif
#ifndef VAM_COMMUNITY_CONTENT_BASE_URL
#define VAM_COMMUNITY_CONTENT_BASE_URL ""
#endif

namespace vam {

std::string_view default_app_release_repository() {
    return VAM_APP_RELEASE_REPOSITORY;
}

std::string_view default_community_content_base_url() {
    return VAM_COMMUNITY_CONTENT_BASE_URL;
}

std::string setting_or(database::Connection& conn, std::string_view key, std::string_view fallback) {
    auto s = database::read_setting(conn, key);
    if (s.ok() && *s && !(*s)->value.empty()) return (*s)->value;
    return std::string(fallback);
}

// Slashes are trimmed on both sides first, so "base//" and "/file" give "base/file"; an empty path
// still leaves the closing slash, "base/".
std::string join_address(std::string base, std::string_view path) {
    while (!base.empty() && base.back() == '/') base.pop_back();
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    return base + "/" + std::string(path);
}

}  // namespace vam
