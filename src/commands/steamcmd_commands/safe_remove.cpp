#include "commands/steamcmd_commands/safe_remove.hpp"

namespace vam::commands::steamcmd_commands {

namespace fs = std::filesystem;

bool entry_exists(const fs::path& p) {
    std::error_code ec;
    auto st = fs::symlink_status(p, ec);
    return !ec && st.type() != fs::file_type::not_found;
}

bool leaves_root(const fs::path& root, const fs::path& item) {
    const fs::path r = root.lexically_normal();
    const fs::path rel = item.lexically_normal().lexically_relative(r);
    if (rel.empty() || *rel.begin() == "..") return true;
    std::error_code ec;
    fs::path p = r;
    auto last = std::prev(rel.end());
    for (auto it = rel.begin(); it != last; ++it) {
        p /= *it;
        if (fs::is_symlink(fs::symlink_status(p, ec))) return true;
    }
    return false;
}

std::error_code remove_file_entry(const fs::path& p) {
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(p, ec))) return std::make_error_code(std::errc::is_a_directory);
    fs::remove(p, ec);
    return ec;
}

std::error_code remove_tree(const fs::path& folder) {
    std::error_code ec;
    const auto st = fs::symlink_status(folder, ec);
    if (ec) return ec;
    if (st.type() != fs::file_type::directory) return std::make_error_code(std::errc::not_a_directory);
    fs::remove_all(folder, ec);  // removes links inside as links, never their targets
    return ec;
}

}  // namespace vam::commands::steamcmd_commands
