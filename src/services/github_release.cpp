/*
 * Finds where to ask for GitHub releases and turns a release answer into the few fields a download
 * needs, stopping at the first required one that is absent.
 */
#include "services/github_release.hpp"

#include "database/settings.hpp"

namespace vam {

namespace {

// A value of another type, such as null or a number, counts as absent.
std::optional<std::string> text_member(const Json& obj, const char* key) {
    if (!obj.is_object()) return std::nullopt;
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace

std::string github_api_base(database::Connection& conn) {
    auto s = database::read_setting(conn, kGithubApiBaseSetting);
    // The order matters: the read must have succeeded and the row must exist before its value is
    // looked at.
    std::string base = s.ok() && *s && !(*s)->value.empty() ? (*s)->value : kDefaultGithubApiBase;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

std::optional<Json> pick_zip_release_asset(const Json& assets) {
    if (!assets.is_array()) return std::nullopt;
    for (const auto& a : assets) {
        if (!a.is_object()) continue;
        auto it = a.find("name");
        if (it == a.end() || !it->is_string()) continue;
        const auto& name = it->get_ref<const std::string&>();
        // The length check comes first because size() - 4 would wrap around on a shorter name.
        if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".zip") == 0) return a;
    }
    return std::nullopt;
}

Result<ReleaseDocument> read_release_document(std::string_view text) {
    auto doc = json_parse_value(text);
    if (!doc.ok()) return err("Failed to parse release data: " + doc.error());
    const Json& j = *doc;
    auto tag = text_member(j, "tag_name");
    if (!tag) return err("Missing tag_name in release data");
    ReleaseDocument release;
    release.tag_name = *tag;
    release.name = text_member(j, "name").value_or(*tag);
    auto assets = j.find("assets");
    // find() is used on an object here, since a tag was found in it above.
    if (assets == j.end() || !assets->is_array()) return err("No assets found in release");
    auto asset = pick_zip_release_asset(*assets);
    if (!asset) return err("No zip file found in release assets");
    // Only the first archive is considered; a later one does not make up for its missing address.
    auto url = text_member(*asset, "browser_download_url");
    if (!url) return err("Missing download URL");
    release.download_url = *url;
    release.body = text_member(j, "body");
    return release;
}

}  // namespace vam
