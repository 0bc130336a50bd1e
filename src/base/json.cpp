/*
 * Parses JSON text into a value under size and depth limits, then hands its members to typed
 * takers. The nlohmann parser drives StrictBuilder through SAX events; parse_json_located runs it
 * and turns its final state into a value or an error with a position. read_json_record matches the
 * members against a field list and lets the field's taker check the type and store into the
 * variable it refers to. The writers at the end turn values back into text.
 */
#include "base/json.h"

#include <fmt/format.h>

#include <unordered_set>

namespace velmorin {
namespace {

// Builds a JsonValue from SAX events, keeping repeated member names and
// refusing documents nested deeper than the limit.
class StrictBuilder {
 public:
  using number_integer_t = JsonValue::number_integer_t;
  using number_unsigned_t = JsonValue::number_unsigned_t;
  using number_float_t = JsonValue::number_float_t;
  using string_t = JsonValue::string_t;
  using binary_t = JsonValue::binary_t;

  StrictBuilder(JsonValue& root, std::size_t max_depth) : root_(root), max_depth_(max_depth) {}

  bool null() { return place(nullptr); }
  bool boolean(bool v) { return place(v); }
  bool number_integer(number_integer_t v) { return place(v); }
  bool number_unsigned(number_unsigned_t v) { return place(v); }
  bool number_float(number_float_t v, const string_t&) { return place(v); }
  bool string(string_t& v) { return place(std::move(v)); }
  bool binary(binary_t&) { return fail_with("binary values are not JSON"); }

  bool start_object(std::size_t) { return open(JsonValue::object()); }
  bool start_array(std::size_t) { return open(JsonValue::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(string_t& name) {
    // Appended to the member list directly: the map's own insert would fold a repeated name.
    auto& members = static_cast<std::vector<std::pair<const std::string, JsonValue>>&>(
        stack_.back()->get_ref<JsonValue::object_t&>());
    members.emplace_back(std::move(name), nullptr);
    // The null put in here is overwritten by the value event that follows. The pointer holds until
    // the next key of this object may move the members, and by then that value is finished.
    pending_member_ = &members.back().second;
    return true;
  }

  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) {
    if (error_.empty()) {
      error_ = parser_message(ex.what());
      // A parse error after a whole value can only be text that follows it.
      trailing_ = complete_;
    }
    error_position_ = position;
    return false;
  }

  const std::string& error() const { return error_; }
  bool trailing() const { return trailing_; }
  std::size_t error_position() const { return error_position_; }

 private:
  // Finds where the next value goes: the root while nothing is open, a fresh element at the end of
  // an open array, or the member the last key announced. For [1,2] it appends twice; calling it
  // without storing a value would leave a stray null.
  JsonValue* slot() {
    if (stack_.empty()) return &root_;
    JsonValue* top = stack_.back();
    if (top->is_array()) {
      top->push_back(nullptr);
      return &top->back();
    }
    return pending_member_;
  }

  template <class V>
  bool place(V&& v) {
    *slot() = JsonValue(std::forward<V>(v));
    if (stack_.empty()) complete_ = true;
    return true;
  }

  // The parser's text without its "[json.exception...] parse error at line 1, column 2: " lead.
  static std::string parser_message(std::string_view what) {
    if (auto colon = what.find(": "); what.starts_with("[json.exception") && colon != std::string_view::npos)
      what.remove_prefix(colon + 2);
    return std::string(what);
  }

  bool open(JsonValue container) {
    // The stack holds the containers already open, so with max_depth 2 the text [[1]] passes,
    // while the third bracket of [[[1]]] finds two open and is refused.
    if (stack_.size() >= max_depth_) return fail_with("JSON nested too deeply");
    JsonValue* at = slot();
    *at = std::move(container);
    stack_.push_back(at);
    return true;
  }

  bool close() {
    stack_.pop_back();
    if (stack_.empty()) complete_ = true;
    return true;
  }

  bool fail_with(std::string message) {
    error_ = std::move(message);
    return false;
  }

  JsonValue& root_;
  std::size_t max_depth_;
  // Open containers, outermost first. The pointers stay valid because a parent gets no new element
  // or member while a child of it is open.
  std::vector<JsonValue*> stack_;
  JsonValue* pending_member_ = nullptr;
  std::string error_;
  bool complete_ = false;
  bool trailing_ = false;
  std::size_t error_position_ = 0;
};

template <class Int>
Status take_integer(const JsonValue& v, Int& out) {
  // The parser stores integers without a minus sign as unsigned and those with one as signed, so
  // both kinds are tried. A number with a fraction or exponent is a float and is refused, even
  // 1.0.
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    // Compared in 64 bits before narrowing: 4294967296 for a 32-bit unsigned field is one above
    // the maximum and fails, where the cast alone would give 0.
    if (u > static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) return fail("integer out of range");
    out = static_cast<Int>(u);
    return ok();
  }
  if (v.is_number_integer()) {
    auto i = v.get<std::int64_t>();
    if constexpr (std::is_unsigned_v<Int>) {
      // Must come before the cast below, which would turn -1 into the largest 64-bit value and let
      // it pass for a 64-bit field.
      if (i < 0) return fail("integer out of range");
      if (static_cast<std::uint64_t>(i) > static_cast<std::uint64_t>(std::numeric_limits<Int>::max()))
        return fail("integer out of range");
    } else {
      if (i < std::numeric_limits<Int>::min() || i > std::numeric_limits<Int>::max())
        return fail("integer out of range");
    }
    out = static_cast<Int>(i);
    return ok();
  }
  return json_type_error(v, "an integer");
}

}  // namespace

std::unexpected<Error> json_type_error(const JsonValue& found, std::string_view expected) {
  return fail(fmt::format("invalid type: {}, expected {}", json_type_name(found), expected));
}

std::string_view json_type_name(const JsonValue& value) {
  switch (value.type()) {
    case JsonValue::value_t::null:
      return "null";
    case JsonValue::value_t::boolean:
      return "a boolean";
    case JsonValue::value_t::string:
      return "a string";
    case JsonValue::value_t::array:
      return "an array";
    case JsonValue::value_t::object:
      return "an object";
    case JsonValue::value_t::number_integer:
    case JsonValue::value_t::number_unsigned:
      return "an integer";
    case JsonValue::value_t::number_float:
      return "a number";
    default:
      return "an unknown value";
  }
}

TextPosition text_position(std::string_view text, std::size_t bytes_read) {
  std::string_view read = text.substr(0, std::min(bytes_read, text.size()));
  TextPosition position;
  std::size_t line_start = 0;
  // The byte the reader stopped at belongs to the line it is on, a line feed included.
  std::string_view before = read.empty() ? read : read.substr(0, read.size() - 1);
  for (std::size_t i = 0; i < before.size(); ++i)
    if (before[i] == '\n') {
      ++position.line;
      line_start = i + 1;
    }
  position.column = read.size() - line_start;
  return position;
}

std::string describe_position(TextPosition position) {
  return fmt::format(" at line {} column {}", position.line, position.column);
}

JsonParse parse_json_located(std::string_view text, JsonLimits limits) {
  if (text.size() > limits.max_bytes) return {fail("JSON text too large"), 0, false};
  // The parser would skip a byte-order mark; records must not start with one.
  if (text.starts_with("\xEF\xBB\xBF")) return {fail("byte-order mark before JSON value"), 0, false};
  JsonValue root;
  StrictBuilder builder(root, limits.max_depth);
  bool parsed = JsonValue::sax_parse(text.begin(), text.end(), &builder,
                                     nlohmann::detail::input_format_t::json, /*strict=*/true);
  if (!parsed) {
    // The builder's own refusals (depth, binary) stop where the parser was; it does not say.
    std::size_t stopped = builder.error_position() ? builder.error_position() : text.size();
    return {fail(builder.error().empty() ? std::string("invalid JSON") : builder.error()), stopped,
            builder.trailing()};
  }
  // Only JSON white space may follow the value.
  std::size_t end = text.find_last_not_of(" \t\r\n");
  // Trailing white space is not counted: for {} followed by a blank, the last other byte is at
  // index 1 and stopped_at is 2.
  return {std::move(root), end == std::string_view::npos ? 0 : end + 1, false};
}

Result<JsonValue> parse_json_strict(std::string_view text, JsonLimits limits) {
  return parse_json_located(text, limits).value;
}

void for_each_member(const JsonValue& object,
                     const std::function<void(const std::string&, const JsonValue&)>& visit) {
  if (!object.is_object()) return;
  for (const auto& [name, value] : object.get_ref<const JsonValue::object_t&>()) visit(name, value);
}

// Takers run as members are met, so when a later member fails or a required one is missing, the
// variables of earlier fields may already have changed; use them only on success.
Status read_json_record(const JsonValue& value, std::span<const JsonField> fields, RecordForm form) {
  if (value.is_object()) {
    std::vector<bool> seen(fields.size(), false);
    for (const auto& [name, member] : value.get_ref<const JsonValue::object_t&>()) {
      for (std::size_t i = 0; i < fields.size(); ++i) {
        // Unknown names match no field and fall through, repeated or not; the duplicate check
        // applies to listed fields and comes before take, so a second value never overwrites the
        // first.
        if (fields[i].name != name) continue;
        if (seen[i]) return fail(fmt::format("duplicate field `{}`", name));
        seen[i] = true;
        VELMORIN_TRY_CONTEXT(fields[i].take(member), fmt::format("field `{}`", name));
        break;
      }
    }
    for (std::size_t i = 0; i < fields.size(); ++i)
      if (fields[i].required && !seen[i]) return fail(fmt::format("missing field `{}`", fields[i].name));
    return ok();
  }
  if (value.is_array() && form == RecordForm::ObjectOrArray) {
    if (value.size() > fields.size()) return fail("too many values in record array");
    // Position alone decides the field: with three fields and two values, the first two are taken
    // and the third must not be required. A null element still goes to its taker and does not
    // count as absent.
    for (std::size_t i = 0; i < value.size(); ++i) {
      VELMORIN_TRY_CONTEXT(fields[i].take(value[i]), fmt::format("field `{}`", fields[i].name));
    }
    for (std::size_t i = value.size(); i < fields.size(); ++i)
      if (fields[i].required) return fail(fmt::format("missing field `{}`", fields[i].name));
    return ok();
  }
  return json_type_error(value, form == RecordForm::ObjectOnly ? "an object" : "an object or an array");
}

Status parse_json_record(std::string_view text, std::span<const JsonField> fields, RecordForm form,
                         JsonLimits limits) {
  auto value = VELMORIN_TRY(parse_json_strict(text, limits));
  return read_json_record(value, fields, form);
}

// Every taker keeps a reference to its target, which must therefore outlive the taker. A value of
// the wrong type leaves the target untouched.
JsonTaker json_take(bool& out) {
  return [&out](const JsonValue& v) -> Status {
    if (!v.is_boolean()) return json_type_error(v, "a boolean");
    out = v.get<bool>();
    return ok();
  };
}

JsonTaker json_take(std::string& out) {
  return [&out](const JsonValue& v) -> Status {
    if (!v.is_string()) return json_type_error(v, "a string");
    out = v.get_ref<const std::string&>();
    return ok();
  };
}

JsonTaker json_take(std::int64_t& out) {
  return [&out](const JsonValue& v) { return take_integer(v, out); };
}
JsonTaker json_take(std::uint64_t& out) {
  return [&out](const JsonValue& v) { return take_integer(v, out); };
}
JsonTaker json_take(std::uint32_t& out) {
  return [&out](const JsonValue& v) { return take_integer(v, out); };
}

JsonTaker json_take(std::vector<std::string>& out) {
  return [&out](const JsonValue& v) -> Status {
    if (!v.is_array()) return json_type_error(v, "an array");
    // Collected apart and moved in at the end, so a non-string halfway through leaves the old list
    // in place.
    std::vector<std::string> items;
    items.reserve(v.size());
    for (const auto& item : v) {
      if (!item.is_string()) return json_type_error(item, "a string");
      items.push_back(item.get<std::string>());
    }
    out = std::move(items);
    return ok();
  };
}

JsonTaker json_take(std::optional<std::string>& out) {
  return [&out](const JsonValue& v) -> Status {
    // A null clears a value set earlier, and still counts as a present field for read_json_record.
    if (v.is_null()) {
      out.reset();
      return ok();
    }
    if (!v.is_string()) return json_type_error(v, "a string or null");
    out = v.get<std::string>();
    return ok();
  };
}

JsonTaker json_take(std::optional<std::uint32_t>& out) {
  return [&out](const JsonValue& v) -> Status {
    if (v.is_null()) {
      out.reset();
      return ok();
    }
    std::uint32_t n = 0;
    if (auto taken = take_integer(v, n); !taken) return taken;
    out = n;
    return ok();
  };
}

JsonTaker json_take(std::optional<std::uint64_t>& out) {
  return [&out](const JsonValue& v) -> Status {
    if (v.is_null()) {
      out.reset();
      return ok();
    }
    std::uint64_t n = 0;
    if (auto taken = take_integer(v, n); !taken) return taken;
    out = n;
    return ok();
  };
}

JsonTaker json_take(JsonValue& out) {
  return [&out](const JsonValue& v) -> Status {
    out = v;
    return ok();
  };
}

// The argument false keeps non-ASCII characters as UTF-8 instead of escaping them; the replace
// handler writes U+FFFD for bad bytes, where the default handler would throw.
std::string write_json_pretty(const JsonValue& value) {
  return value.dump(2, ' ', false, nlohmann::detail::error_handler_t::replace);
}
std::string write_json_pretty(const JsonMap& value) {
  return value.dump(2, ' ', false, nlohmann::detail::error_handler_t::replace);
}
// An indent of -1 puts everything on one line without blanks between tokens.
std::string write_json_compact(const JsonValue& value) {
  return value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}
std::string write_json_compact(const JsonMap& value) {
  return value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

}  // namespace velmorin
