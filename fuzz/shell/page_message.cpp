// The reading of a page message's sender: the first input byte picks the
// frame, the rest is the posted text. Only the tab's secret, posted by the
// main frame's blank document, ever makes a shell document; everything else
// is a web page's text unchanged, or dropped.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shell/core/page_seal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmorin;
  if (size == 0) return 0;
  const std::string secret = "00112233445566778899aabbccddeeff";
  const bool main_frame = (data[0] & 1) != 0;
  const std::string_view frame_url = (data[0] & 2) != 0 ? "about:blank" : "https://web.example/";
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto read = read_page_message(text, frame_url, main_frame, secret);
  if (!read) return 0;
  if (read->shell_document) {
    if (!main_frame || frame_url != "about:blank") std::abort();
    if (seal_page_message(secret, read->body) != text) std::abort();
  } else if (read->body != text) {
    std::abort();
  }
  return 0;
}
