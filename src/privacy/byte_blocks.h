#pragma once
// Work on 32-byte blocks for the per-request path: masks of where a byte
// occurs and ASCII lower-casing, with SSE2 where the target has it (every
// x86-64) and plain loops elsewhere. Callers guarantee 32 readable bytes.

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmorin::byte_blocks {

inline constexpr unsigned kBlock = 32;

#if defined(__SSE2__)

inline std::uint32_t mask_of(const char* block, char byte) {
  __m128i wanted = _mm_set1_epi8(byte);
  auto low = static_cast<std::uint32_t>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block)), wanted)));
  auto high = static_cast<std::uint32_t>(_mm_movemask_epi8(
      _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16)), wanted)));
  return low | high << 16;
}

inline void lower_ascii(char* block) {
  for (int half = 0; half < 2; ++half) {
    auto* at = reinterpret_cast<__m128i*>(block + 16 * half);
    __m128i bytes = _mm_loadu_si128(at);
    // Signed compares: bytes of 0x80 and above are negative and never in A..Z.
    __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('A' - 1)),
                                  _mm_cmplt_epi8(bytes, _mm_set1_epi8('Z' + 1)));
    _mm_storeu_si128(at, _mm_or_si128(bytes, _mm_and_si128(upper, _mm_set1_epi8(0x20))));
  }
}

#else

inline std::uint32_t mask_of(const char* block, char byte) {
  std::uint32_t mask = 0;
  for (unsigned i = 0; i < kBlock; ++i) mask |= static_cast<std::uint32_t>(block[i] == byte) << i;
  return mask;
}

inline void lower_ascii(char* block) {
  for (unsigned i = 0; i < kBlock; ++i)
    if (block[i] >= 'A' && block[i] <= 'Z') block[i] = static_cast<char>(block[i] | 0x20);
}

#endif

}  // namespace velmorin::byte_blocks
