/*
 * Parses arbitrary bytes as strict JSON and writes back whatever was accepted; the run fails only
 * by crashing.
 */
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto value = velmorin::parse_json_strict(text);
  if (value) (void)velmorin::write_json_compact(*value);
  return 0;
}
