/*
 * Holds what the QEV readers share: parsing under common limits, marking errors as decode errors,
 * checking the length of records sent as arrays, and reading a list of blocks. Parsing yields
 * either one complete JSON value or an error of kind Decode.
 */
#include "qev/wire_json.h"

#include <fmt/format.h>

namespace velmorin::qev {

JsonParse parse_wire_json_located(std::string_view text) {
  JsonParse parsed = parse_json_located(text, JsonLimits{.max_depth = 64, .max_bytes = kMaxWireRecordBytes});
  // Text after the value, as in "{} x", fails the whole parse, even when the value before it was
  // good.
  if (parsed.trailing)
    parsed.value = fail("trailing characters", ErrorKind::Decode);
  else if (!parsed.value)
    parsed.value = std::unexpected(as_decode_error(std::move(parsed.value).error()));
  return parsed;
}

Result<JsonValue> parse_wire_json(std::string_view text) {
  return parse_wire_json_located(text).value;
}

// Only the message grows, by the place in the text where reading stopped; the kind stays as it
// was.
Error at_position(Error error, std::string_view text, std::size_t stopped_at) {
  error.message += describe_position(text_position(text, stopped_at));
  return error;
}

Error as_decode_error(Error error) {
  error.kind = ErrorKind::Decode;
  return error;
}

namespace {

std::unexpected<Error> invalid_length(std::size_t n, std::size_t total, std::string_view what) {
  return fail(
      fmt::format("invalid length {}, expected {} with {} element{}", n, what, total, total == 1 ? "" : "s"),
      ErrorKind::Decode);
}

}  // namespace

// Values can be missing only from the end, and only where the flags allow it. The error reports
// the first required position that is empty: with flags {true, false} and nothing present,
// position 0 may be absent but position 1 may not, so the message says length 1 of 2.
Status check_array_length(std::size_t present, std::span<const bool> may_leave_off, std::string_view what) {
  if (present > may_leave_off.size()) return invalid_length(present, may_leave_off.size(), what);
  for (std::size_t i = present; i < may_leave_off.size(); ++i)
    if (!may_leave_off[i]) return invalid_length(i, may_leave_off.size(), what);
  return ok();
}

Status check_array_length(std::size_t present, std::size_t total, std::string_view what) {
  if (present != total) return invalid_length(present, total, what);
  return ok();
}

JsonTaker json_take_blocks(std::vector<QevBlock>& out) {
  return [&out](const JsonValue& value) -> Status {
    if (!value.is_array()) return json_type_error(value, "a list of blocks");
    // Blocks gather in a local list and replace the target only when all were read, so a bad block
    // leaves the target as it was. The number in the error counts from 0.
    std::vector<QevBlock> blocks;
    blocks.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
      blocks.push_back(VELMORIN_TRY_CONTEXT(read_qev_block(value[i], BlockKindForm::TextOnly),
                                            fmt::format("block {}", i)));
    }
    out = std::move(blocks);
    return ok();
  };
}

}  // namespace velmorin::qev
