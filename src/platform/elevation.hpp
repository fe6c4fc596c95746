#pragma once
// Whether the process runs with administrator rights. On POSIX an effective user id of 0 counts as
// elevated.
#include "runtime/result.hpp"

namespace vam::platform {

Result<bool> process_is_elevated();

}  // namespace vam::platform
