/*
 * Runs deserialize_qev_response on arbitrary bytes, with no check on what an accepted response
 * holds.
 */
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "qev/records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)velmorin::qev::deserialize_qev_response(text);
  return 0;
}
