#pragma once
// A strict JSON reader for texts that carry secrets (the agent's replies, the
// stored pairing record). The general reader keeps copies of every string in
// buffers it does not wipe; this one writes string content straight into
// wiped memory and keeps no other copy.
//
// Rules: one value, optionally surrounded by blanks, tabs, CR and LF; UTF-8
// only; no unescaped control characters; escapes as JSON defines them, with
// surrogate pairs joined and lone surrogates refused; nesting at most 64 deep.
// Object members keep document order and repeated names, so that record
// readers can refuse a repeated key.

#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "passwords/secret.h"

namespace velmorin {

struct SecretJson;
struct SecretJsonMember;
using SecretJsonArray = std::vector<SecretJson>;
using SecretJsonObject = std::vector<SecretJsonMember>;

// A number with a fraction, an exponent, or outside the signed 64-bit range.
struct JsonOtherNumber {
  bool operator==(const JsonOtherNumber&) const = default;
};

struct SecretJson {
  std::variant<std::monostate, bool, std::int64_t, JsonOtherNumber, SecretString, SecretJsonArray,
               SecretJsonObject>
      value;

  bool is_null() const { return std::holds_alternative<std::monostate>(value); }
  const bool* as_bool() const { return std::get_if<bool>(&value); }
  const std::int64_t* as_integer() const { return std::get_if<std::int64_t>(&value); }
  const SecretString* as_string() const { return std::get_if<SecretString>(&value); }
  SecretString* as_string() { return std::get_if<SecretString>(&value); }
  const SecretJsonArray* as_array() const { return std::get_if<SecretJsonArray>(&value); }
  SecretJsonArray* as_array() { return std::get_if<SecretJsonArray>(&value); }
  const SecretJsonObject* as_object() const { return std::get_if<SecretJsonObject>(&value); }
  SecretJsonObject* as_object() { return std::get_if<SecretJsonObject>(&value); }
};

struct SecretJsonMember {
  SecretString name;
  SecretJson value;
};

inline constexpr std::size_t kSecretJsonMaxDepth = 64;

std::optional<SecretJson> parse_secret_json(std::span<const std::uint8_t> text);
std::optional<SecretJson> parse_secret_json(std::string_view text);

// The writing side, for requests that carry a secret (the pairing code):
// appends `text` as a JSON string, quotes included, escaped as the general
// writer escapes (quote, backslash, control characters; other characters
// as they are, and a byte that is not UTF-8 as U+FFFD).
void append_secret_json_string(SecretString& out, std::string_view text);

}  // namespace velmorin
