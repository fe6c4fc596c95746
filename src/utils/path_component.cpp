#include "utils/path_component.hpp"

#include <array>
#include <cctype>
#include <string>

namespace vam::utils {

bool is_single_path_component(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

namespace {

// Named like a path or a file name by the end of the key, in camelCase or snake_case.
bool is_path_key(std::string_view key) {
    static constexpr std::array<std::string_view, 11> kEndings = {
        "path",    "paths",    "directory", "directories", "dir",        "folder",
        "folders", "filename", "filenames", "foldername",  "foldernames"};
    std::string lower(key);
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (auto e : kEndings)
        if (lower.size() >= e.size() && lower.compare(lower.size() - e.size(), e.size(), e) == 0) return true;
    return false;
}

bool holds_nul_path(const Json& v, bool is_path) {
    if (v.is_string()) return is_path && contains_nul(v.get_ref<const std::string&>());
    if (v.is_array()) {
        for (const auto& e : v)
            if (holds_nul_path(e, is_path)) return true;
    } else if (v.is_object()) {
        for (const auto& [k, e] : v.items())
            if (holds_nul_path(e, is_path || is_path_key(k))) return true;
    }
    return false;
}

// Without a trailing separator, which would make every path below look outside.
std::filesystem::path normal_folder(const std::filesystem::path& p) {
    auto n = p.lexically_normal();
    if (!n.has_filename() && n != n.root_path()) n = n.parent_path();
    return n;
}

}  // namespace

bool holds_nul_path(const Json& args) {
    return holds_nul_path(args, false);
}

bool link_below(const std::filesystem::path& root, const std::filesystem::path& path) {
    const auto base = normal_folder(root);
    const auto rel = normal_folder(path).lexically_relative(base);
    if (rel.empty() || *rel.begin() == "..") return true;
    std::filesystem::path at = base;
    for (const auto& part : rel) {
        if (part == ".") continue;
        at /= part;
        std::error_code ec;
        const auto st = std::filesystem::symlink_status(at, ec);
        if (ec || st.type() == std::filesystem::file_type::not_found) return false;
        if (std::filesystem::is_symlink(st)) return true;
    }
    return false;
}

}  // namespace vam::utils
