// The site-permissions reader on arbitrary file content; what it accepts must survive a save and reload.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "profile/site_permissions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto store = velmorin::deserialize_site_permissions(text);
  if (!store) return 0;
  auto again = velmorin::deserialize_site_permissions(velmorin::serialize_site_permissions(*store));
  if (!again || !(*again == *store)) std::abort();
  return 0;
}
