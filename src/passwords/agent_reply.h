#pragma once
// Reading the agent's replies. Each reader takes the reply frame's body and
// gives the record or none when it is not the expected JSON. String content
// lands in wiped memory only.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "passwords/secret.h"
#include "passwords/secret_json.h"

namespace velmorin {

// The answer to "pair" and "suggest". Missing keys take their defaults;
// other keys are ignored; a key given twice or of another type fails.
struct LockwenReply {
  bool ok = false;
  std::string text;
  SecretJson data;  // null when missing
};

struct FillData {
  std::optional<SecretString> username;
  std::optional<SecretString> password;
  std::optional<SecretString> code;
  bool locked = false;
};

// The answer to "fill".
struct FillReply {
  bool ok = false;
  std::string text;
  std::optional<FillData> data;  // absent when missing or null
};

// One sign-in offered for a page.
struct Suggestion {
  std::string item;
  std::string title;
  std::string username;
  bool code = false;
  bool operator==(const Suggestion&) const = default;
};

std::optional<LockwenReply> read_lockwen_reply(std::span<const std::uint8_t> bytes);
std::optional<FillReply> read_fill_reply(std::span<const std::uint8_t> bytes);

// The "data" of a successful "suggest": null gives an empty list, an array
// of readable suggestions gives them in order, anything else none.
std::optional<std::vector<Suggestion>> read_suggestions(const SecretJson& data);

// True when a refusal's "data" is an object whose "locked" is JSON true.
bool reply_data_says_locked(const SecretJson& data);

// Removes the suggestions whose "item" is empty, keeping the order.
void drop_suggestions_without_item(std::vector<Suggestion>& list);

}  // namespace velmorin
