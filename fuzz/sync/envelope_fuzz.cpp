// A stored envelope as the cloud-profile service returns it: read, then opened
// as a collection and as the key-check item.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sync/envelope.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmorin;
  auto envelope = parse_envelope(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!envelope) return 0;
  SecretKey key;
  key.bytes[0] = 1;
  (void)open_envelope(key, "settings", *envelope);
  (void)verify_key_check(key, *envelope);
  // Whatever was read writes back to the same record.
  auto again = parse_envelope(serialize_envelope(*envelope));
  if (!again || !(*again == *envelope)) std::abort();
  return 0;
}
