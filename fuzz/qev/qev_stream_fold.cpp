// A streamed body fed in pieces whose sizes the input's first byte chooses.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "qev/stream_fold.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t piece = std::size_t(data[0]) + 1;
  std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
  velmorin::qev::StreamFolder folder("q1", [](const velmorin::qev::QevResponse&) {});
  for (std::size_t at = 0; at < body.size(); at += piece) {
    auto done = folder.feed(body.substr(at, piece));
    if (!done || *done) return 0;
  }
  (void)folder.finish();
  return 0;
}
