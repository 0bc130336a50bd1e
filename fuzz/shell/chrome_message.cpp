// Text the chrome page posts, through the message reader alone: no shell, no
// platform. A message that parses must give back its own argument unchanged.

#include "shell/chrome/chrome_message.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmorin;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto message = parse_chrome_message(text);
  if (!message) return 0;
  if (const auto* window = std::get_if<chrome_message::WindowMessage>(&*message))
    if ("win:" + window->rest != text) std::abort();
  if (const auto* nav = std::get_if<chrome_message::Navigate>(&*message))
    if ("nav:" + nav->text != text) std::abort();
  return 0;
}
