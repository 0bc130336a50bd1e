// What a local peer sends in a hand-off: the greeting the instance reads, the
// challenge a later start checks and the address lines after the proof. A
// greeting gives a nonce only when it holds one, no text proves a token it was
// not made with, and at most 16 addresses of 6 to 4096 bytes are accepted,
// each valid UTF-8 with no line break and no white space at either end.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/unicode.h"
#include "shell/session/instance_handoff.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmorin;
  const std::string token = "00112233445566778899aabbccddeeff";
  const std::string start_nonce = "ffeeddccbbaa99887766554433221100";
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (const auto nonce = read_handoff_greeting(text)) {
    if (nonce->size() != 32 ||
        !std::ranges::all_of(*nonce, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
      std::abort();
    if (read_handoff_greeting(build_handoff_greeting(*nonce)) != nonce) std::abort();
  }
  if (check_handoff_challenge(text, token, start_nonce)) std::abort();

  const auto accepted = read_handoff_addresses(text);
  if (!accepted) return 0;
  if (accepted->size() > kMaxHandoffAddresses) std::abort();
  for (const std::string& address : *accepted) {
    if (address.size() < 6 || address.size() > kMaxHandoffAddressBytes || !is_valid_utf8(address) ||
        address.find('\n') != std::string::npos || trim_unicode_whitespace(address) != address)
      std::abort();
  }
  // The lines built from the accepted addresses give them back unchanged.
  if (read_handoff_addresses(build_handoff_addresses(*accepted)) != accepted) std::abort();
  return 0;
}
