// The device.json reader on arbitrary file content.
#include "profile/device_record.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)velmorin::visit_device_record(text);
  return 0;
}
