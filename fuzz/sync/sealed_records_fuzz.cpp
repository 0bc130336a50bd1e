// Key answers and Add-a-device offers as another device wrote them: read from
// JSON and opened. The first byte picks the record.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/json.h"
#include "sync/pairing_crypto.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmorin;
  if (size == 0) return 0;
  auto value = parse_json_strict(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  if (!value) return 0;
  static const KeyRequestKeys keys = make_key_request_keys();
  static const SecretKey link_secret;
  if (data[0] & 1) {
    if (auto answer = read_sealed_request_value(*value)) (void)open_key_answer("pairing-1", keys, *answer);
  } else {
    if (auto offer = read_sealed_offer_value(*value)) (void)open_add_device_offer(link_secret, *offer);
  }
  return 0;
}
