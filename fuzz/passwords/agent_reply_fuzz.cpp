// The agent's side of the socket: one reply frame, then every reader of its body.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "passwords/agent_frame.h"
#include "passwords/agent_reply.h"
#include "passwords/pairing_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmorin;
  std::size_t pos = 0;
  auto frame = read_lockwen_frame([&](std::span<std::uint8_t> out) -> ReadOutcome {
    if (size - pos < out.size()) return {ReadOutcome::Stop::Closed};
    if (!out.empty()) std::memcpy(out.data(), data + pos, out.size());
    pos += out.size();
    return {};
  });
  // Without a whole frame, read the input itself as a body.
  std::span<const std::uint8_t> body = frame ? std::span<const std::uint8_t>(*frame) : std::span(data, size);

  if (auto reply = read_lockwen_reply(body)) {
    if (auto list = read_suggestions(reply->data)) drop_suggestions_without_item(*list);
    (void)reply_data_says_locked(reply->data);
  }
  (void)read_fill_reply(body);
  (void)parse_lockwen_pairing(body);
  return 0;
}
