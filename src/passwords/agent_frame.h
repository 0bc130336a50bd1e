#pragma once
// Frames of the agent protocol, both directions: a 4-byte little-endian
// length, then exactly that many bytes of UTF-8 JSON, at most 1,048,576.

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "passwords/lockwen_error.h"
#include "passwords/secret.h"

namespace velmorin {

inline constexpr std::size_t kLockwenMaxFrame = 1'048'576;

std::array<std::uint8_t, 4> encode_frame_length(std::uint32_t length);
std::uint32_t decode_frame_length(std::span<const std::uint8_t, 4> header);

// How an attempt to read an exact number of bytes ended.
struct ReadOutcome {
  enum class Stop { Done, Closed, TimedOut, Failed };
  Stop stop = Stop::Done;
  int error = 0;  // the system error when Failed
};

// Fills the whole span or says why it could not; a socket in the call, a
// memory buffer in tests and fuzzing.
using ReadExactly = std::function<ReadOutcome(std::span<std::uint8_t>)>;

// Reads one frame's body. The buffer is allocated once at the announced
// length after the limit test, and wiped over its whole allocation when the
// read fails or the caller releases it.
LockwenResult<SecretBytes> read_lockwen_frame(const ReadExactly& read);

}  // namespace velmorin
