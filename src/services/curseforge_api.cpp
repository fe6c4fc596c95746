/*
 * Takes the stored address through clean-up, default and check in that order, so the default
 * address passes the same check as a stored one.
 */
#include "services/curseforge_api.hpp"

#include "database/settings.hpp"
#include "services/http_client.hpp"

namespace vam {

Result<std::string> curseforge_base_url(database::Connection& conn) {
    VAM_TRY(auto row, database::read_setting(conn, kCurseForgeBaseUrlSetting));
    std::string url = row ? row->value : std::string();
    while (!url.empty() && url.back() == '/') url.pop_back();
    // Tested after the stripping, so a value of slashes alone also gives the default.
    if (url.empty()) url = kDefaultCurseForgeBaseUrl;
    if (!https_download_address_allowed(url)) return err("CurseForge API address must use HTTPS: " + url);
    return url;
}

}  // namespace vam
