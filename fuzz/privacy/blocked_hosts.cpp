// The host rules of a downloaded filter list, and an engine built from them
// (and from the raw lines, as a list file on disk would give them).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "privacy/blocker_engine.h"
#include "privacy/filter_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto hosts = velmorin::parse_blocked_hosts(text);
  if (!std::is_sorted(hosts.begin(), hosts.end()) ||
      std::adjacent_find(hosts.begin(), hosts.end()) != hosts.end())
    std::abort();
  for (const auto& host : hosts)
    if (!velmorin::is_plain_domain(host)) std::abort();

  std::vector<std::string> lines;
  velmorin::for_each_list_line(text, [&](std::string_view line) { lines.emplace_back(line); });
  auto engine = velmorin::build_blocker_engine(lines);
  for (const auto& line : lines) {
    auto slash = line.find('/');
    std::string url =
        "https://" + line.substr(0, slash) + (slash == std::string::npos ? "/" : line.substr(slash));
    (void)velmorin::should_block_request(*engine, url, "about:blank");
  }
  return 0;
}
