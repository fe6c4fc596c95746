#include "utils/global_groups.hpp"

#include <string>
#include <system_error>

#include "utils/ini_encoding.hpp"
#include "utils/install_paths.hpp"
#include "utils/unicode_names.hpp"

namespace vam::utils {

namespace fs = std::filesystem;

fs::path resolve_global_group_dir(std::string_view name) {
    const fs::path root(kGlobalGroupsRoot);
    const fs::path given = join(root, name);
    std::error_code ec;
    if (fs::symlink_status(given, ec).type() != fs::file_type::not_found && !ec) return given;
    fs::directory_iterator it(root, ec);
    if (ec) return given;
    const std::string wanted = lower_full(name);
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const std::string entry = it->path().filename().string();
        if (is_valid_utf8(entry) && lower_full(entry) == wanted) return join(root, entry);
    }
    return given;
}

fs::path resolve_global_group_file(std::string_view name, std::string_view file) {
    return join(resolve_global_group_dir(name), file);
}

}  // namespace vam::utils
