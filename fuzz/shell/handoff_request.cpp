// What a local process sends the instance's hand-off listener. Without the
// token nothing is accepted; with it, at most 16 addresses of 6 to 4096 bytes,
// each valid UTF-8 with no line break and no white space at either end.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/unicode.h"
#include "shell/session/instance_handoff.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmorin;
  const std::string token = "00112233445566778899aabbccddeeff";
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto accepted = read_handoff_request(text, token);
  if (!accepted) return 0;
  if (text.find(token) == std::string_view::npos) std::abort();
  if (accepted->size() > kMaxHandoffAddresses) std::abort();
  for (const std::string& address : *accepted) {
    if (address.size() < 6 || address.size() > kMaxHandoffAddressBytes || !is_valid_utf8(address) ||
        address.find('\n') != std::string::npos || trim_unicode_whitespace(address) != address)
      std::abort();
  }
  // A request built from the accepted addresses gives them back unchanged.
  if (read_handoff_request(build_handoff_request(token, *accepted), token) != accepted) std::abort();
  return 0;
}
