// The token endpoint's answer: any body and status is read or explained,
// and an explanation always names what the endpoint said.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "account/tokens.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int status = 100 + data[0] % 500;
  const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
  auto token = velmorin::parse_token_response(status, body);
  if (!token) {
    if (token.error().empty()) std::abort();
  } else if (status < 200 || status > 299) {
    std::abort();
  }
  return 0;
}
