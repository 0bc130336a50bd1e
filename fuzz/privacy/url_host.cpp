// Addresses from pages: the request blocker's host reader and site test, the
// blocking test itself (request and page split at the first line feed), and
// the other address readers of the privacy code.
#include "privacy/url_host.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "privacy/blocker_engine.h"
#include "privacy/https_only.h"
#include "privacy/tracking_params.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto newline = input.find('\n');
  std::string_view request = input.substr(0, newline);
  std::string_view page = newline == std::string_view::npos ? std::string_view{} : input.substr(newline + 1);

  if (auto found = velmorin::request_url_host(request)) {
    if (found->host.empty() || found->host.back() == '.') std::abort();
    auto site = velmorin::site_of_host(found->host);
    if (!found->host.ends_with(site)) std::abort();
  }

  static const auto engine = velmorin::build_blocker_engine(std::vector<std::string>{
      "tracker.test", "pixel.test/tr", "co.xy", "a", "verylonglabelnameforthehashwindowtotest.example"});
  (void)velmorin::should_block_request(*engine, request, page);

  static const auto https_only = velmorin::new_https_only_state(true);
  (void)velmorin::should_upgrade_to_https(*https_only, request);
  (void)velmorin::strip_tracking_params(request);
  return 0;
}
