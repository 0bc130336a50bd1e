// The account record (/me): what is read gives a merged permission list that
// keeps the record's own list in front and adds no duplicate of its own.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "account/tokens.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto me = velmorin::read_me_response(text);
  if (!me) return 0;
  const auto merged = velmorin::merged_permissions(*me);
  if (merged.size() < me->permissions.size() ||
      !std::equal(me->permissions.begin(), me->permissions.end(), merged.begin()))
    std::abort();
  for (std::size_t i = me->permissions.size(); i < merged.size(); ++i)
    if (std::count(merged.begin(), merged.end(), merged[i]) != 1) std::abort();
  return 0;
}
