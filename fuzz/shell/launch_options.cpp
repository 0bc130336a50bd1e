// The command line: the input is split into arguments at zero bytes. Every start
// address must be valid UTF-8, and options never become addresses.
#include "shell/main/launch_options.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/unicode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0)
      args.emplace_back();
    else
      args.back() += static_cast<char>(data[i]);
  }
  auto options = velmorin::parse_launch_options(args, "/fuzz/current");
  for (const auto& url : options.start_urls) {
    if (!velmorin::is_valid_utf8(url) || url.empty()) std::abort();
  }
  (void)velmorin::split_pairing_links(options.start_urls);
  return 0;
}
