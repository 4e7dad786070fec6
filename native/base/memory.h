// Giving freed memory back to the system.
//
// The allocator keeps what a thread frees in that thread's pool, to be reused there, and it hands
// memory back to the system only from the end of a pool. After a large reply and its tree of
// values, most of that memory would stay with the workers for good.
#pragma once

#include <cstddef>

namespace orvi {

// Memory from this many bytes of text on is worth giving back.
inline constexpr std::size_t kLargeText = 1024 * 1024;

// For the start of the process. Left to itself, the allocator raises the size from which it maps
// a block of its own, and the size of free space that it gives back from the end of a pool, to
// the largest block freed so far: after one large reply, the next ones stay in the pools. This
// fixes both at their usual sizes instead.
void give_large_blocks_back_at_once();

// Gives all freed memory back a moment from now, once the owners of a large reply have let go of
// it. Calls while one is pending add nothing. For tasks of the Runtime.
void release_freed_memory_soon();

}  // namespace orvi
