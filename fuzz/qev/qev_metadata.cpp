/*
 * Runs parse_qev_metadata on arbitrary bytes and drops the result, so rejected input is no
 * failure.
 */
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "qev/metadata.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)velmorin::qev::parse_qev_metadata(text);
  return 0;
}
