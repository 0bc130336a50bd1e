// A pairing link from a QR code, the address bar or another program.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sync/pairing_link.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmorin;
  auto link = parse_pairing_link(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!link) return 0;
  if (link->offer_id.empty() || link->offer_id.size() > kMaxOfferIdLength) std::abort();
  auto again = parse_pairing_link(format_pairing_link(link->offer_id, link->secret));
  if (!again || again->offer_id != link->offer_id || !(again->secret == link->secret)) std::abort();
  return 0;
}
