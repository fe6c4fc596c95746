#include "platform/program_file.hpp"

#include "platform/os_error.hpp"

namespace vam::platform {

Status make_program_runnable(const std::filesystem::path& file) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::permissions(file, fs::perms::owner_exec | fs::perms::group_exec, fs::perm_options::add, ec);
    if (ec) return err(os_error_text(ec));
    return {};
}

}  // namespace vam::platform
