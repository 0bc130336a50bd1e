/*
 * Converts frame lengths to and from four little-endian bytes and reads one length-prefixed body
 * through a callback, turning each way a read can stop short into a Lockwen error.
 */
#include "passwords/agent_frame.h"

namespace velmorin {
namespace {

LockwenError error_of_read(const ReadOutcome& outcome) {
  switch (outcome.stop) {
    case ReadOutcome::Stop::Closed:
      return lockwen_error::Unreachable{"Lockwen closed the connection"};
    case ReadOutcome::Stop::TimedOut:
      return lockwen_error::Unreachable{"Lockwen did not answer in time"};
    // Failed lands here; Done doesn't, because the callers test for it first.
    default:
      return lockwen_error_from_io(outcome.error);
  }
}

}  // namespace

std::array<std::uint8_t, 4> encode_frame_length(std::uint32_t length) {
  // 300 is 0x12C and becomes 2C 01 00 00; shifting makes this independent of the machine's byte
  // order.
  return {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
          static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)};
}

std::uint32_t decode_frame_length(std::span<const std::uint8_t, 4> header) {
  return static_cast<std::uint32_t>(header[0]) | static_cast<std::uint32_t>(header[1]) << 8 |
         static_cast<std::uint32_t>(header[2]) << 16 | static_cast<std::uint32_t>(header[3]) << 24;
}

LockwenResult<SecretBytes> read_lockwen_frame(const ReadExactly& read) {
  std::array<std::uint8_t, 4> header{};
  if (auto outcome = read(header); outcome.stop != ReadOutcome::Stop::Done)
    return std::unexpected(error_of_read(outcome));
  std::uint32_t length = decode_frame_length(header);
  // Must come before the allocation: four header bytes can announce almost 4 GiB. A length of
  // exactly 1,048,576 passes.
  if (length > kLockwenMaxFrame) return lockwen_unreachable("frame too large");
  SecretBytes body(length);
  if (length == 0) return body;
  if (auto outcome = read(body); outcome.stop != ReadOutcome::Stop::Done)
    return std::unexpected(error_of_read(outcome));
  return body;
}

}  // namespace velmorin
