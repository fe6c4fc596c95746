#pragma once
// How the process gives memory back to the system. The allocator keeps freed blocks for reuse, so
// one burst of large requests would otherwise keep the process at its high-water mark for good.
#include <cstddef>

namespace vam::platform {

// Blocks of `threshold` bytes or more are mapped on their own and returned to the system when freed,
// whatever sizes came before (the allocator would otherwise raise that threshold after each large
// block it frees and keep the next ones in its heap). Call once at start-up.
void map_large_blocks_apart(std::size_t threshold);
// Hands the free memory of every heap back to the system; after a large request is done.
void release_free_memory();

}  // namespace vam::platform
