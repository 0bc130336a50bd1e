/*
 * Turns parsed JSON into SyncValue, whose copies share one constant JSON tree, and compares such
 * trees. read_sync_value rebuilds its input through convert, which refuses repeated member names.
 * Equality and writes_identically share compare_json, which settles numbers by kind before it
 * walks arrays and objects.
 */
#include "sync/sync_value.h"

#include <fmt/format.h>

#include <cstring>

#include "base/json.h"

namespace velmorin {
namespace {

enum class NumberKind { NonNegativeInteger, NegativeInteger, Float, NotANumber };

NumberKind number_kind(const JsonMap& v) {
  // Unsigned is tested first because is_number_integer also accepts it, and reading
  // 9223372036854775808 as int64 would make it negative. A 5 stored signed and a 5 stored unsigned
  // get the same kind.
  if (v.is_number_unsigned()) return NumberKind::NonNegativeInteger;
  if (v.is_number_integer())
    return v.get<std::int64_t>() < 0 ? NumberKind::NegativeInteger : NumberKind::NonNegativeInteger;
  if (v.is_number_float()) return NumberKind::Float;
  return NumberKind::NotANumber;
}

Result<JsonMap> convert(const JsonValue& value) {
  if (value.is_object()) {
    JsonMap out = JsonMap::object();
    for (const auto& [name, member] : value.get_ref<const JsonValue::object_t&>()) {
      // emplace would keep the first of two equal names and silently drop the second, so
      // {"a":1,"a":2} is refused instead.
      if (out.contains(name)) return fail(fmt::format("duplicate member `{}`", name));
      out.emplace(name, VELMORIN_TRY(convert(member)));
    }
    return out;
  }
  if (value.is_array()) {
    JsonMap out = JsonMap::array();
    for (const auto& item : value) {
      out.push_back(VELMORIN_TRY(convert(item)));
    }
    return out;
  }
  if (value.is_string()) return JsonMap(value.get_ref<const std::string&>());
  if (value.is_boolean()) return JsonMap(value.get<bool>());
  // Unsigned before signed, for the same reason as in number_kind.
  if (value.is_number_unsigned()) return JsonMap(value.get<std::uint64_t>());
  if (value.is_number_integer()) return JsonMap(value.get<std::int64_t>());
  if (value.is_number_float()) return JsonMap(value.get<double>());
  return JsonMap(nullptr);
}

// One walk serves both comparisons; they differ only for floating point,
// where 0.0 and -0.0 are equal values but different texts.
bool compare_json(const JsonMap& a, const JsonMap& b, bool float_bits) {
  NumberKind ka = number_kind(a), kb = number_kind(b);
  // Numbers go before the type check below, which would tell a signed 5 from an unsigned 5. Kinds
  // must match, so 1 and 1.0 differ.
  if (ka != NumberKind::NotANumber || kb != NumberKind::NotANumber) {
    if (ka != kb) return false;
    switch (ka) {
      case NumberKind::NonNegativeInteger:
        return a.get<std::uint64_t>() == b.get<std::uint64_t>();
      case NumberKind::NegativeInteger:
        return a.get<std::int64_t>() == b.get<std::int64_t>();
      default: {
        double x = a.get<double>(), y = b.get<double>();
        return float_bits ? std::memcmp(&x, &y, sizeof x) == 0 : x == y;
      }
    }
  }
  if (a.type() != b.type()) return false;
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!compare_json(a[i], b[i], float_bits)) return false;
    return true;
  }
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    // Both objects are walked in step, which relies on equal objects listing their members in the
    // same order; the size check keeps ib in range.
    for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib)
      if (ia.key() != ib.key() || !compare_json(ia.value(), ib.value(), float_bits)) return false;
    return true;
  }
  return a == b;  // null, boolean, string
}

}  // namespace

SyncValue::SyncValue() = default;
SyncValue::SyncValue(JsonMap value) : value_(std::make_shared<const JsonMap>(std::move(value))) {}

const JsonMap& SyncValue::json() const {
  // Lets a default-made SyncValue, which holds no tree, read as JSON null and equal one that holds
  // null.
  static const JsonMap null_value;
  return value_ ? *value_ : null_value;
}

std::string SyncValue::compact_text() const {
  return write_json_compact(json());
}

bool operator==(const SyncValue& a, const SyncValue& b) {
  // Copies that share a tree are equal without a walk.
  return a.value_ == b.value_ || sync_json_equal(a.json(), b.json());
}

bool sync_json_equal(const JsonMap& a, const JsonMap& b) {
  return compare_json(a, b, false);
}
bool writes_identically(const JsonMap& a, const JsonMap& b) {
  return compare_json(a, b, true);
}

Result<SyncValue> read_sync_value(const JsonValue& value) {
  return SyncValue(VELMORIN_TRY(convert(value)));
}

}  // namespace velmorin
