#include "platform/memory.hpp"

#include <malloc.h>

#include <climits>

namespace vam::platform {

void map_large_blocks_apart(std::size_t threshold) {
    (void)mallopt(M_MMAP_THRESHOLD, threshold > INT_MAX ? INT_MAX : static_cast<int>(threshold));
}

void release_free_memory() {
    (void)malloc_trim(0);
}

}  // namespace vam::platform
