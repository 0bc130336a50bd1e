// A typed recovery code: any key it gives formats to a code that parses back to it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sync/recovery_code.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmorin;
  auto key = parse_recovery_code(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!key) return 0;
  SecretBytes code = format_recovery_code(*key);
  auto again = parse_recovery_code(secret_text(code));
  if (code.size() != kRecoveryCodeLength || !again || !(*again == *key)) std::abort();
  return 0;
}
