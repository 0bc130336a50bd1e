/*
 * Runs parse_provider_record on arbitrary bytes; the outcome is ignored, so malformed text may
 * simply be refused.
 */
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "qev/provider_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)velmorin::qev::parse_provider_record(text);
  return 0;
}
