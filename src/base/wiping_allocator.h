#pragma once
// Memory for secrets that is overwritten with zeros before it goes back to
// the heap, so a freed key or password cannot be found later in a core dump
// or in reused memory.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace velmorin {

// Zeroes memory in a way the optimiser keeps.
void wipe_memory(void* data, std::size_t size);

// An allocator that wipes every block before releasing it, so containers
// that grow (and copy their content to a bigger block) leave nothing behind.
template <class T>
struct WipingAllocator {
  using value_type = T;
  WipingAllocator() noexcept = default;
  template <class U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return std::allocator<T>{}.allocate(n); }
  void deallocate(T* p, std::size_t n) noexcept {
    wipe_memory(p, n * sizeof(T));
    std::allocator<T>{}.deallocate(p, n);
  }
  template <class U>
  bool operator==(const WipingAllocator<U>&) const noexcept {
    return true;
  }
};

// Secret bytes of any length; vectors keep nothing inline.
using SecretBytes = std::vector<std::uint8_t, WipingAllocator<std::uint8_t>>;

}  // namespace velmorin
