/*
 * Writes QEV queries as compact JSON and reads replies, either whole or one stream event at a
 * time. Incoming text is first parsed under the shared wire limits, then a table of fields fills a
 * local struct, which is returned only when the read succeeds. For a stream event the tag is found
 * first and decides which table applies. The two public readers mark whatever fails in between as
 * a decode error, so the helpers need not set a kind themselves.
 */
#include "qev/records.h"

#include <fmt/format.h>

#include "qev/wire_json.h"

namespace velmorin::qev {
namespace {

JsonValue history_turn_json(const HistoryTurn& turn) {
  JsonValue out = JsonValue::object();
  out["input"] = turn.input;
  out["answer"] = turn.answer;
  return out;
}

JsonValue query_context_json(const QueryContext& context) {
  JsonValue out = JsonValue::object();
  out["client"] = context.client;
  out["language"] = context.language;
  // An empty list still writes "history" as an empty array; only an absent one drops the key.
  if (context.history) {
    JsonValue turns = JsonValue::array();
    for (const auto& turn : *context.history) turns.push_back(history_turn_json(turn));
    out["history"] = std::move(turns);
  }
  return out;
}

// The taker keeps a reference, so the block must outlive it. The block is assigned only after its
// content was read without error.
JsonTaker json_take_block(QevBlock& out) {
  return [&out](const JsonValue& value) -> Status {
    out = VELMORIN_TRY(deserialize_qev_block_content(value));
    return ok();
  };
}

// The object form goes by name and the array form by position, with the table's order as the order
// of the values.
Result<QevResponse> read_response(const JsonValue& value) {
  QevResponse response;
  const JsonField fields[] = {
      {"type", json_take(response.type), true},
      {"id", json_take(response.id), true},
      {"intent", json_take(response.intent)},
      {"blocks", json_take_blocks(response.blocks), true},
      {"suggestions", json_take(response.suggestions), true},
  };
  if (value.is_array()) {
    // An array needs all five values, so the place of the intent must be filled even though an
    // object may do without it.
    VELMORIN_TRY(check_array_length(value.size(), std::size(fields), "struct QevResponse"));
  } else if (!value.is_object()) {
    return json_type_error(value, "struct QevResponse");
  }
  VELMORIN_TRY(read_json_record(value, fields));
  return response;
}

// Reads the fields of one variant from the rest of the line: the other members
// of the object (the tag is skipped as an unknown name), or the array's values
// after the tag, of which the flagged ones may be left off the end.
Status read_variant_fields(const JsonValue& line, std::string_view name, std::span<const JsonField> fields,
                           std::span<const bool> may_leave_off) {
  // Names the variant in both the length error and the context of a failed field, so a message
  // tells which event was malformed.
  std::string what = fmt::format("struct variant StreamEvent::{}", name);
  Status read = ok();
  if (line.is_array()) {
    // The tag takes the first place and is not counted. For the text event, ["text","hi"] gives 2
    // - 1 = 1 value and passes, while ["text"] gives 0 and fails. The subtraction can't wrap,
    // because read_stream_event refuses an empty array before it comes here.
    if (auto length = check_array_length(line.size() - 1, may_leave_off, what); !length) return length;
    // The values after the tag are copied into an array of their own, so that the first field of
    // the table meets the first value.
    read = read_json_record(JsonValue(line.begin() + 1, line.end()), fields);
  } else {
    read = read_json_record(line, fields, RecordForm::ObjectOnly);
  }
  if (!read) return with_context(read.error(), what);
  return ok();
}

// Callers finish the read in a statement of its own before calling this, because the field table
// writes into the same event that is moved here.
template <class Event>
Result<StreamEvent> event_or_error(Status read, Event event) {
  if (!read) return std::unexpected(read.error());
  return StreamEvent{std::move(event)};
}

// Accepts an object with a "type" member or an array that begins with the tag. The tag is settled
// before any other value is read, since it decides which fields the line may have.
Result<StreamEvent> read_stream_event(const JsonValue& line) {
  const JsonValue* tag = nullptr;
  if (line.is_object()) {
    // The walk goes on after the tag is found, so that a second "type" is refused instead of one
    // of the two winning silently.
    for (const auto& [name, member] : line.get_ref<const JsonValue::object_t&>()) {
      if (name != "type") continue;
      if (tag) return fail("duplicate field `type`");
      tag = &member;
    }
    if (!tag) return fail("missing field `type`");
  } else if (line.is_array()) {
    if (line.empty()) return fail("missing field `type`");
    tag = &line[0];
  } else {
    return json_type_error(line, "internally tagged enum StreamEvent");
  }
  if (!tag->is_string()) return json_type_error(*tag, "the tag of internally tagged enum StreamEvent");

  // One flag stands for one row of the field table, in the same order, and the number of flags is
  // the total that check_array_length counts against. Start and Error have one field and therefore
  // take only the first flag, while Done uses both. A new field in a variant needs a flag here
  // too.
  static constexpr bool kMayLeaveOff[] = {true, true};
  static constexpr bool kMustGive[] = {false};
  const auto& type = tag->get_ref<const std::string&>();
  if (type == "start") {
    stream_event::Start event;
    const JsonField fields[] = {{"intent", json_take(event.intent)}};
    auto read = read_variant_fields(line, "Start", fields, std::span(kMayLeaveOff).first(1));
    return event_or_error(std::move(read), std::move(event));
  }
  if (type == "text") {
    stream_event::Text event;
    const JsonField fields[] = {{"delta", json_take(event.delta), true}};
    auto read = read_variant_fields(line, "Text", fields, kMustGive);
    return event_or_error(std::move(read), std::move(event));
  }
  if (type == "block") {
    stream_event::Block event;
    const JsonField fields[] = {{"block", json_take_block(event.block), true}};
    auto read = read_variant_fields(line, "Block", fields, kMustGive);
    return event_or_error(std::move(read), std::move(event));
  }
  // Both values may be left off the end of an array, so ["done"] is enough to complete an answer.
  if (type == "done") {
    stream_event::Done event;
    const JsonField fields[] = {{"intent", json_take(event.intent)},
                                {"suggestions", json_take(event.suggestions)}};
    auto read = read_variant_fields(line, "Done", fields, kMayLeaveOff);
    return event_or_error(std::move(read), std::move(event));
  }
  if (type == "error") {
    stream_event::Error event;
    const JsonField fields[] = {{"message", json_take(event.message)}};
    auto read = read_variant_fields(line, "Error", fields, std::span(kMayLeaveOff).first(1));
    return event_or_error(std::move(read), std::move(event));
  }
  // Any other type is skipped by the folding; the rest of the line is not looked at.
  return StreamEvent{stream_event::Unknown{}};
}

}  // namespace

// The type, client and language keep the defaults of the structs, and no history is set; a caller
// adds these to the returned query.
QevQuery new_qev_query(std::string id, std::string input) {
  QevQuery query;
  query.id = std::move(id);
  query.input = std::move(input);
  return query;
}

// Keys are added in the order they have on the wire, so keep these assignments in sequence. Text
// already in the output stays in front of the query.
void serialize_qev_query_into(const QevQuery& query, std::string& out) {
  JsonValue json = JsonValue::object();
  json["type"] = query.type;
  json["id"] = query.id;
  json["input"] = query.input;
  json["context"] = query_context_json(query.context);
  out += write_json_compact(json);
}

std::string serialize_qev_query(const QevQuery& query) {
  std::string out;
  serialize_qev_query_into(query, out);
  return out;
}

Result<QevResponse> deserialize_qev_response(std::string_view json_text) {
  auto value = VELMORIN_TRY(parse_wire_json(json_text));
  auto response = read_response(value);
  if (!response) return std::unexpected(as_decode_error(std::move(response.error())));
  return response;
}

// A line with an unfamiliar string as its type succeeds and yields Unknown; only malformed lines
// and bad fields of known types are errors.
Result<StreamEvent> deserialize_stream_event(std::string_view line) {
  auto value = VELMORIN_TRY(parse_wire_json(line));
  auto event = read_stream_event(value);
  if (!event) return std::unexpected(as_decode_error(std::move(event.error())));
  return event;
}

}  // namespace velmorin::qev
