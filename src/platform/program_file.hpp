#pragma once
// Programs unpacked from archives: archives carry no attributes we apply, so a program file must be
// made runnable by the platform's own rules before it is started (nothing to do on Windows).
#include <filesystem>

#include "runtime/result.hpp"

namespace vam::platform {

// Lets the owner run the file; fails with the system's error text.
Status make_program_runnable(const std::filesystem::path& file);

}  // namespace vam::platform
