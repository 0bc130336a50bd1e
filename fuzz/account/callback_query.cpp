// The loopback redirect: any request line is judged without crashing, and
// only a request carrying the expected state can end or complete the wait.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "account/callback.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  // A byte that is not UTF-8 comes out as U+FFFD, three bytes, in names as in values.
  for (const auto& [key, value] : velmorin::parse_callback_query(line))
    if (key.size() > 3 * line.size() || value.size() > 3 * line.size()) std::abort();
  // One request cannot satisfy two different states: the state decides.
  const auto first = velmorin::judge_callback_request(line, "Zk3Jq9xWb8YpTn2Lr5Hs1Q");
  const auto second = velmorin::judge_callback_request(line, "Zk3Jq9xWb8YpTn2Lr5Hs1R");
  if (first.kind != velmorin::CallbackVerdict::Ignore && second.kind != velmorin::CallbackVerdict::Ignore)
    std::abort();
  if (first.reply.empty() || second.reply.empty()) std::abort();
  return 0;
}
