#pragma once
// Small helpers for POSIX file descriptors.
#include <unistd.h>

namespace vam::platform::posix {

// Closes the descriptor when it is open and marks it closed.
inline void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace vam::platform::posix
