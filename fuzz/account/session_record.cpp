// The stored session record: what is read is written back and reads the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "account/session_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto record = velmorin::read_stored_record(text);
  if (!record) return 0;
  for (const auto& written :
       {velmorin::write_stored_compact(*record), velmorin::write_stored_pretty(*record)}) {
    auto again = velmorin::read_stored_record(written);
    if (!again || !(*again == *record)) std::abort();
  }
  return 0;
}
