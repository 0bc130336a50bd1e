/*
 * Carries one request to the Lockwen agent and back: sign, connect, write the length header and
 * the envelope, then read the reply frame through a callback on the same socket. The first failing
 * step ends the call with its error.
 */
#include "passwords/agent_call.h"

#include "base/encoding.h"

namespace velmorin {

LockwenResult<SecretBytes> call_lockwen_agent(const BrowserKey& key, const LockwenRequest& request,
                                              const LockwenTransport& transport,
                                              std::chrono::milliseconds time_limit) {
  // One deadline, set before signing, is shared by the connect, the writes and the reads, so the
  // limit covers the whole call.
  Deadline deadline = std::chrono::steady_clock::now() + time_limit;
  const SecretString envelope = write_lockwen_envelope(key, write_lockwen_body(request).view());

  auto socket = connect_lockwen_agent(transport, deadline);
  if (!socket) return std::unexpected(socket.error());
  if (envelope.size() > kLockwenMaxFrame) return lockwen_unreachable("frame too large");

  // The size test above keeps this narrowing cast lossless.
  auto header = encode_frame_length(static_cast<std::uint32_t>(envelope.size()));
  if (auto sent = write_all(*socket, header, deadline); !sent) return std::unexpected(sent.error());
  if (auto sent = write_all(*socket, as_bytes(envelope.view()), deadline); !sent)
    return std::unexpected(sent.error());

  return read_lockwen_frame(
      [&](std::span<std::uint8_t> out) { return read_exactly(*socket, out, deadline); });
}

}  // namespace velmorin
