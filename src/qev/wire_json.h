#pragma once
// Reading QEV wire records from parsed JSON values: the pieces the record
// readers share. It pulls in nlohmann-json, so only .cpp files include it.

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "qev/block.h"

namespace velmorin::qev {

// No wire record may be larger than a whole body.
inline constexpr std::size_t kMaxWireRecordBytes = 16u << 20;

// Parses one wire document; nothing but JSON white space may surround it.
// Text after the value is reported as "trailing characters".
Result<JsonValue> parse_wire_json(std::string_view text);
// The same, telling where the reader stopped.
JsonParse parse_wire_json_located(std::string_view text);
// Ends the error's message with " at line {line} column {column}" of where the reader stopped in `text`.
Error at_position(Error error, std::string_view text, std::size_t stopped_at);

// Marks a record reader's error as an undecodable body, so that callers can
// tell it from transport and status failures.
Error as_decode_error(Error error);

// The positional form of a record named `what`: `present` values, one flag per
// field telling whether that value may be left off the end. Fails with
// "invalid length {n}, expected {what} with {fields} elements", where n is the
// first left-off position that may not be left off (or the length of an array
// that is too long).
Status check_array_length(std::size_t present, std::span<const bool> may_leave_off, std::string_view what);
// The same for a record whose array form must give every value.
Status check_array_length(std::size_t present, std::size_t total, std::string_view what);

// How the `kind` of a block may be written: a reply's blocks take texts only,
// the block of a stream event also takes the tag number.
enum class BlockKindForm { TextOnly, TextOrNumber };

Result<QevBlock> read_qev_block(const JsonValue& value, BlockKindForm form);

// The `block` field of a stream `block` event, read from the already parsed line.
Result<QevBlock> deserialize_qev_block_content(const JsonValue& value);

// A field holding a list of blocks; the list fails at its first failing block.
JsonTaker json_take_blocks(std::vector<QevBlock>& out);

}  // namespace velmorin::qev
