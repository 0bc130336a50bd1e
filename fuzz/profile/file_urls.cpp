// File addresses from pages and paths from the command line: names read back must be
// valid UTF-8, and every path must give a file: address that names no other scheme.
#include "profile/file_urls.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/unicode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto name = velmorin::file_url_file_name(text); name && !velmorin::is_valid_utf8(*name)) std::abort();
  auto url = velmorin::path_to_file_url(text);
  if (!url.starts_with("file://")) std::abort();
  for (char c : url)
    if (c == '?' || c == '#' || c == ' ' || static_cast<unsigned char>(c) >= 0x80) std::abort();
  return 0;
}
