// The settings reader on arbitrary file content; what it accepts must survive a save and reload.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "profile/prefs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto prefs = velmorin::deserialize_prefs(text);
  if (!prefs) return 0;
  auto again = velmorin::deserialize_prefs(velmorin::serialize_prefs(*prefs));
  if (!again || !(*again == *prefs)) std::abort();
  return 0;
}
