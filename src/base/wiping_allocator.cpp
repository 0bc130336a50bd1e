#include "base/wiping_allocator.h"

#include <string.h>

namespace velmorin {

void wipe_memory(void* data, std::size_t size) {
  if (data != nullptr && size != 0) explicit_bzero(data, size);
}

}  // namespace velmorin
