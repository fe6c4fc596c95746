/*
 * Elevated means effective user id 0, whatever the real one.
 */
#include <unistd.h>

#include "platform/elevation.hpp"

namespace vam::platform {

Result<bool> process_is_elevated() {
    return ::geteuid() == 0;
}

}  // namespace vam::platform
