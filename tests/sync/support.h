/*
 * Builds fixed keys and sync entries for tests. Bad hex or JSON is reported as a failed
 * expectation and replaced by a default object, so the calling test runs on but fails. Entries
 * with a value are parsed from JSON text, while a deleted one carries no value, only its t and d.
 */
#pragma once
// Small builders shared by the cloud-profile tests.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/encoding.h"
#include "base/json.h"
#include "sync/entries.h"
#include "sync/secret.h"

namespace velmorin::sync_test {

inline SecretKey key_from_hex(std::string_view hex) {
  auto bytes = decode_hex(hex);
  EXPECT_TRUE(bytes && bytes->size() == 32) << hex;
  SecretKey key;
  if (bytes && bytes->size() == 32) std::copy(bytes->begin(), bytes->end(), key.bytes.begin());
  return key;
}

// Bytes 00 to 1f: easy to recognise, and any swapped or shifted byte shows.
inline SecretKey counting_key() {
  SecretKey key;
  for (std::size_t i = 0; i < 32; ++i) key.bytes[i] = std::uint8_t(i);
  return key;
}

// A value from its JSON text.
inline SyncValue value(std::string_view json_text) {
  auto parsed = parse_json_strict(json_text);
  EXPECT_TRUE(parsed) << json_text;
  auto read = read_sync_value(parsed ? *parsed : JsonValue());
  EXPECT_TRUE(read) << json_text;
  return read ? *read : SyncValue();
}

inline Entry put(std::string_view json_text, std::uint64_t t, std::string d) {
  return Entry{value(json_text), t, std::move(d)};
}
inline Entry deleted(std::uint64_t t, std::string d) {
  return Entry{std::nullopt, t, std::move(d)};
}

}  // namespace velmorin::sync_test
