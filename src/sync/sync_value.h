#pragma once
// A JSON value held by synced entries. Copies share one immutable value, so
// that the merge can copy maps of thousands of entries cheaply. Objects keep
// their members ordered by name, so the compact text writes them in that order.

#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "base/result.h"

namespace velmorin {

class SyncValue {
 public:
  SyncValue();  // null
  explicit SyncValue(nlohmann::json value);

  const nlohmann::json& json() const;
  // Compact JSON text; the merge's last tie-break compares these.
  std::string compact_text() const;

  // Same kind and content; numbers compare only within one kind (non-negative
  // integers, negative integers, floating point), so 1 and 1.0 differ.
  friend bool operator==(const SyncValue& a, const SyncValue& b);

 private:
  std::shared_ptr<const nlohmann::json> value_;
};

bool sync_json_equal(const nlohmann::json& a, const nlohmann::json& b);
// True when both values write the same compact text (floating-point numbers
// alike to the bit); cheaper than writing them.
bool writes_identically(const nlohmann::json& a, const nlohmann::json& b);

// Takes a parsed value into a SyncValue; a member name given twice in any object fails.
Result<SyncValue> read_sync_value(const nlohmann::ordered_json& value);

}  // namespace velmorin
