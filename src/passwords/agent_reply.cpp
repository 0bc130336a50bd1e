/*
 * Turns a reply frame's bytes into typed records, or into none when a known member is malformed.
 * The bytes are parsed into a JSON tree, take_known_members walks an object's members, and a
 * lambda in each reader stores the value by the position of its name in that reader's list.
 * Sign-in secrets are moved out of the tree rather than copied. Suggestions take a second step:
 * read_lockwen_reply hands over "data" unread, and read_suggestions then interprets it.
 */
#include "passwords/agent_reply.h"

#include <algorithm>
#include <array>

namespace velmorin {
namespace {

// Hands every member whose name is in `names` to `take` with its index;
// false when a known name comes twice or `take` refuses the value.
template <class Object, class Take>
bool take_known_members(Object& object, std::span<const std::string_view> names, Take&& take) {
  // Only known names are tracked, so an unknown name may repeat. {"ok":true,"ok":false} fails at
  // the second "ok", whatever its value.
  std::vector<bool> seen(names.size(), false);
  for (auto& [name, value] : object) {
    auto known = std::find(names.begin(), names.end(), name.view());
    if (known == names.end()) continue;
    auto index = static_cast<std::size_t>(known - names.begin());
    if (seen[index]) return false;
    seen[index] = true;
    // Members before a refusal have already been stored, so callers must drop the half-filled
    // record on false.
    if (!take(index, value)) return false;
  }
  return true;
}

// Nothing is converted: 1, "true" and null all fail. Callers that accept null must test for it
// first.
bool take_bool(const SecretJson& value, bool& out) {
  const bool* b = value.as_bool();
  if (b == nullptr) return false;
  out = *b;
  return true;
}

bool take_text(const SecretJson& value, std::string& out) {
  const SecretString* s = value.as_string();
  if (s == nullptr) return false;
  out.assign(s->view());
  return true;
}

// A string moved out of the tree, or null for none.
bool take_optional_secret(SecretJson& value, std::optional<SecretString>& out) {
  if (value.is_null()) {
    out.reset();
    return true;
  }
  SecretString* s = value.as_string();
  if (s == nullptr) return false;
  out = std::move(*s);
  return true;
}

bool read_fill_data(SecretJson& value, FillData& out) {
  SecretJsonObject* object = value.as_object();
  if (object == nullptr) return false;
  // The order here fixes the case numbers in the switch below; change both together.
  static constexpr std::array<std::string_view, 4> names{"username", "password", "code", "locked"};
  return take_known_members(*object, names, [&](std::size_t index, SecretJson& member) {
    switch (index) {
      case 0:
        return take_optional_secret(member, out.username);
      case 1:
        return take_optional_secret(member, out.password);
      case 2:
        return take_optional_secret(member, out.code);
      default:
        // Null stands for false here, unlike "ok" in the envelope, where null makes the reply
        // unreadable.
        if (member.is_null()) {
          out.locked = false;
          return true;
        }
        return take_bool(member, out.locked);
    }
  });
}

std::optional<Suggestion> read_suggestion(const SecretJson& value) {
  const SecretJsonObject* object = value.as_object();
  if (object == nullptr) return std::nullopt;
  static constexpr std::array<std::string_view, 4> names{"item", "title", "username", "code"};
  Suggestion out;
  bool has_item = false;
  bool readable = take_known_members(*object, names, [&](std::size_t index, const SecretJson& member) {
    switch (index) {
      case 0:
        // Records that the key was there, even with an empty value; an empty "item" passes here,
        // and drop_suggestions_without_item can remove it later.
        has_item = true;
        return take_text(member, out.item);
      case 1:
        return take_text(member, out.title);
      case 2:
        return take_text(member, out.username);
      default:
        return take_bool(member, out.code);
    }
  });
  if (!readable || !has_item) return std::nullopt;
  return out;
}

// The reply envelope {"ok", "text", "data"}; `take_data` reads "data" into the reply.
template <class Reply, class TakeData>
std::optional<Reply> read_reply(std::span<const std::uint8_t> bytes, TakeData take_data) {
  auto parsed = parse_secret_json(bytes);
  if (!parsed) return std::nullopt;
  SecretJsonObject* object = parsed->as_object();
  if (object == nullptr) return std::nullopt;
  static constexpr std::array<std::string_view, 3> names{"ok", "text", "data"};
  Reply reply;
  bool readable = take_known_members(*object, names, [&](std::size_t index, SecretJson& member) {
    switch (index) {
      case 0:
        return take_bool(member, reply.ok);
      case 1:
        return take_text(member, reply.text);
      default:
        return take_data(member, reply);
    }
  });
  if (!readable) return std::nullopt;
  return reply;
}

}  // namespace

std::optional<LockwenReply> read_lockwen_reply(std::span<const std::uint8_t> bytes) {
  return read_reply<LockwenReply>(bytes, [](SecretJson& member, LockwenReply& reply) {
    // Any JSON type is accepted; the move keeps the value once read_reply lets go of the parsed
    // tree.
    reply.data = std::move(member);
    return true;
  });
}

std::optional<FillReply> read_fill_reply(std::span<const std::uint8_t> bytes) {
  return read_reply<FillReply>(bytes, [](SecretJson& member, FillReply& reply) {
    if (member.is_null()) {
      reply.data.reset();
      return true;
    }
    // Filled in place, so an empty object gives a present record of defaults, while null or a
    // missing key leaves the data absent.
    reply.data.emplace();
    return read_fill_data(member, *reply.data);
  });
}

std::optional<std::vector<Suggestion>> read_suggestions(const SecretJson& data) {
  if (data.is_null()) return std::vector<Suggestion>{};
  const SecretJsonArray* items = data.as_array();
  if (items == nullptr) return std::nullopt;
  std::vector<Suggestion> list;
  list.reserve(items->size());
  for (const SecretJson& item : *items) {
    auto suggestion = read_suggestion(item);
    // One unreadable entry rejects the entire list.
    if (!suggestion) return std::nullopt;
    list.push_back(std::move(*suggestion));
  }
  return list;
}

bool reply_data_says_locked(const SecretJson& data) {
  const SecretJsonObject* object = data.as_object();
  if (object == nullptr) return false;
  // As a map would read it: the last "locked" counts.
  bool locked = false;
  // {"locked":true,"locked":1} gives false: the later member overwrites the earlier, and 1 is no
  // boolean. Repeats aren't refused here as they are in take_known_members.
  for (const auto& [name, value] : *object)
    if (name == "locked") locked = value.as_bool() != nullptr && *value.as_bool();
  return locked;
}

void drop_suggestions_without_item(std::vector<Suggestion>& list) {
  std::erase_if(list, [](const Suggestion& s) { return s.item.empty(); });
}

}  // namespace velmorin
