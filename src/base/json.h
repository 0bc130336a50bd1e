#pragma once
// Strict reading of typed records from JSON text, and the exact writers.
//
// Records are read in two steps: `parse_json_strict` turns the text into a
// value (members keep their document order and repeated names are kept, so
// that the record reader can refuse them), then `read_json_record` takes the
// record's fields from it. The rules every record shares:
//   - blanks, tabs, line feeds and carriage returns may surround the value;
//     anything else after it (a byte-order mark before it) fails;
//   - member names match exactly; unknown members are skipped, whatever
//     well-formed value they hold;
//   - a known member twice, or of the wrong JSON type, fails the record;
//   - the positional array form lists the fields in declared order; a short
//     array leaves the rest to their defaults, a long one fails.
//
// This header pulls in nlohmann-json: include it from .cpp files only.

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace velmorin {

// A parsed document. Objects keep document order and repeated member names.
using JsonValue = nlohmann::ordered_json;
// A generic value whose object members are ordered by key.
using JsonMap = nlohmann::json;

struct JsonLimits {
  std::size_t max_depth = 64;
  std::size_t max_bytes = 16u << 20;
};

Result<JsonValue> parse_json_strict(std::string_view text, JsonLimits limits = {});

// A parse that also tells where the reader stopped: at the byte that failed,
// or just after the value. `trailing` marks a failure caused by text after a
// whole value.
struct JsonParse {
  Result<JsonValue> value;
  std::size_t stopped_at = 0;  // bytes read, the failing one included
  bool trailing = false;
};
JsonParse parse_json_located(std::string_view text, JsonLimits limits = {});

// A place in a text, for error messages: lines from 1, columns in bytes from 1
// (0 before the first byte of a line).
struct TextPosition {
  std::size_t line = 1;
  std::size_t column = 0;
};
TextPosition text_position(std::string_view text, std::size_t bytes_read);
// " at line {line} column {column}".
std::string describe_position(TextPosition position);

// How one field of a record takes its value; fails on a value of the wrong type.
using JsonTaker = std::function<Status(const JsonValue&)>;

struct JsonField {
  std::string_view name;
  JsonTaker take;
  bool required = false;
};

enum class RecordForm { ObjectOnly, ObjectOrArray };

Status read_json_record(const JsonValue& value, std::span<const JsonField> fields,
                        RecordForm form = RecordForm::ObjectOrArray);

// Parses the text and reads the record from it.
Status parse_json_record(std::string_view text, std::span<const JsonField> fields,
                         RecordForm form = RecordForm::ObjectOrArray, JsonLimits limits = {});

// Takers for the common field types.
JsonTaker json_take(bool& out);
JsonTaker json_take(std::string& out);
JsonTaker json_take(std::int64_t& out);
JsonTaker json_take(std::uint64_t& out);
JsonTaker json_take(std::uint32_t& out);
JsonTaker json_take(std::vector<std::string>& out);
// A string, or null for none.
JsonTaker json_take(std::optional<std::string>& out);
JsonTaker json_take(std::optional<std::uint32_t>& out);
JsonTaker json_take(std::optional<std::uint64_t>& out);
// Any well-formed value, kept as it is.
JsonTaker json_take(JsonValue& out);

// Calls `visit` for every member of an object value, repeated names included.
void for_each_member(const JsonValue& object,
                     const std::function<void(const std::string&, const JsonValue&)>& visit);

// The name of a value's JSON type, for error messages.
std::string_view json_type_name(const JsonValue& value);
// The one form of a wrong-type error: "invalid type: {found}, expected {expected}".
std::unexpected<Error> json_type_error(const JsonValue& found, std::string_view expected);

// Pretty form: two blanks per level, members in the value's order, a line
// feed at each line end and none after the last line; bad UTF-8 is replaced.
std::string write_json_pretty(const JsonValue& value);
std::string write_json_pretty(const JsonMap& value);
// Compact form, as scripts and wire bodies take it; bad UTF-8 is replaced.
std::string write_json_compact(const JsonValue& value);
std::string write_json_compact(const JsonMap& value);

}  // namespace velmorin
