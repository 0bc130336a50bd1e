#include "platform/gtk/frame_memory.h"

#include <malloc.h>

namespace velmorin {

namespace {

// Buffers up to this size come from the heap and are kept there when freed:
// a window of 2560 x 1600 pixels takes 16 MiB a buffer. The allocator takes no
// threshold above 32 MiB on 64-bit systems.
constexpr int kLargestHeapBlock = 32 * 1024 * 1024;
// How much freed memory at the heap's end stays for reuse: a few frames' worth.
constexpr int kKeptFreeMemory = 64 * 1024 * 1024;

}  // namespace

void keep_frame_buffers_resident() {
  mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock);
  mallopt(M_TRIM_THRESHOLD, kKeptFreeMemory);
}

}  // namespace velmorin
