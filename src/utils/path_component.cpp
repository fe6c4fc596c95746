#include "utils/path_component.hpp"

namespace vam::utils {

bool is_single_path_component(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

namespace {

// Without a trailing separator, which would make every path below look outside.
std::filesystem::path normal_folder(const std::filesystem::path& p) {
    auto n = p.lexically_normal();
    if (!n.has_filename() && n != n.root_path()) n = n.parent_path();
    return n;
}

}  // namespace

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
