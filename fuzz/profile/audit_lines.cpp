// The audit log reader on arbitrary file content; the entries it reads must be written back line for line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "profile/audit_log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto entries = velmorin::parse_audit_lines(text);
  auto rewritten = velmorin::audit_entries_to_jsonl(entries);
  if (velmorin::parse_audit_lines(rewritten) != entries) std::abort();
  return 0;
}
