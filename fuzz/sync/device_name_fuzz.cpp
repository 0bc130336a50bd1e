// A device name as the cloud-profile service lists it: whatever another
// device, or the service itself, chose to send.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/unicode.h"
#include "sync/device_name.h"

namespace {

// Characters that must never reach a dialog or a page: they hide or reorder text.
bool is_hiding_character(char32_t c) {
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2069) || c == 0x061C || c == 0xFEFF;
}

void check_shown_name(const std::string& name) {
  using namespace velmorin;
  if (name.empty() || !is_valid_utf8(name)) std::abort();
  std::size_t chars = 0;
  for (std::size_t pos = 0; pos < name.size(); ++chars)
    if (is_hiding_character(next_code_point(name, pos))) std::abort();
  if (chars > kMaxDeviceNameChars) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmorin;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_shown_name(clean_listed_device_name(text, "A new device"));
  const std::string sent = normalize_device_name(text);
  check_shown_name(sent);
  if (normalize_device_name(sent) != sent) std::abort();
  return 0;
}
