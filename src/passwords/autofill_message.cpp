/*
 * Turns the text a page posts into a typed message and ties it to the tab it claims to come from.
 * pass_autofill_origin_gate parses the text, asks for the tab's origin and compares it with the
 * sender's. The parser reads the object twice: once for "op", then again with the fields of that
 * operation. A rejection at each of these steps is an empty optional that carries no reason.
 */
#include "passwords/autofill_message.h"

#include <algorithm>
#include <array>

#include "base/json.h"
#include "base/unicode.h"

namespace velmorin {
namespace {

// The script sends at most 80 fields of seven texts of 200 UTF-16 units; a
// page that sends far more only wants to tie up the browser.
constexpr std::size_t kAutofillMaxMessage = 1u << 20;

Status read_field(const JsonValue& value, AutofillField& field) {
  std::array<JsonField, 9> fields{{
      {"type", json_take(field.type)},
      {"ac", json_take(field.ac)},
      {"name", json_take(field.name)},
      {"id", json_take(field.id)},
      {"ph", json_take(field.ph)},
      {"label", json_take(field.label)},
      {"im", json_take(field.im)},
      {"ml", json_take(field.ml)},
      {"vis", json_take(field.vis)},
  }};
  return read_json_record(value, fields, RecordForm::ObjectOnly);
}

// The returned taker holds a reference to `out`, so it must not outlive that vector; in
// parse_autofill_msg both live in the same block.
JsonTaker take_fields(std::vector<AutofillField>& out) {
  return [&out](const JsonValue& value) -> Status {
    if (!value.is_array()) return fail("expected an array of fields");
    // Every field must read, but only the ones a focus keeps are held.
    std::vector<AutofillField> fields;
    // The page chooses the array's length, so the reservation is capped: 10,000 entries still
    // reserve room for 80.
    fields.reserve(std::min(value.size(), kAutofillMaxFields));
    for (const JsonValue& item : value) {
      AutofillField field;
      if (auto read = read_field(item, field); !read) return read;
      if (fields.size() < kAutofillMaxFields) fields.push_back(std::move(field));
    }
    // Assigned once the whole array has read, so a bad entry leaves `out` as it was.
    out = std::move(fields);
    return ok();
  };
}

// The longest prefix of at most `limit` bytes that ends on a character boundary.
void cut_text(std::string& text, std::size_t limit) {
  if (text.size() <= limit) return;
  // With a limit of 200 and a three-byte character starting at byte 199, byte 200 is a
  // continuation byte, so the end steps back to 199 and the whole character goes. Reading
  // text[end] is in range because the text is longer than the limit.
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
}

void cut_focus(autofill_msg::Focus& focus) {
  if (focus.fields.size() > kAutofillMaxFields) focus.fields.resize(kAutofillMaxFields);
  for (auto& field : focus.fields) {
    for (std::string* text :
         {&field.type, &field.ac, &field.name, &field.id, &field.ph, &field.label, &field.im})
      cut_text(*text, kAutofillMaxFieldText);
    field.type = to_lower_unicode(field.type);
  }
}

}  // namespace

std::optional<AutofillMsg> parse_autofill_msg(std::string_view text) {
  auto value = parse_json_strict(text, {.max_bytes = kAutofillMaxMessage});
  if (!value) return std::nullopt;
  std::string op;
  std::array<JsonField, 1> op_field{{{"op", json_take(op), true}}};
  // This pass names only "op" and the later ones leave it out, so the reader has to pass over keys
  // it was not given, or no message would read.
  if (!read_json_record(*value, op_field, RecordForm::ObjectOnly)) return std::nullopt;

  if (op == "focus") {
    autofill_msg::Focus focus;
    std::array<JsonField, 3> fields{{
        {"req", json_take(focus.req), true},
        {"fields", take_fields(focus.fields)},
        {"focused", json_take(focus.focused), true},
    }};
    if (!read_json_record(*value, fields, RecordForm::ObjectOnly)) return std::nullopt;
    cut_focus(focus);
    return focus;
  }
  if (op == "fill") {
    autofill_msg::Fill fill;
    std::array<JsonField, 3> fields{{
        {"req", json_take(fill.req), true},
        {"token", json_take(fill.token), true},
        {"pick", json_take(fill.pick), true},
    }};
    if (!read_json_record(*value, fields, RecordForm::ObjectOnly)) return std::nullopt;
    return fill;
  }
  // Both operations carry just a token, so they share one read and differ only in the type
  // returned.
  if (op == "connect" || op == "dismiss") {
    std::string token;
    std::array<JsonField, 1> fields{{{"token", json_take(token), true}}};
    if (!read_json_record(*value, fields, RecordForm::ObjectOnly)) return std::nullopt;
    if (op == "connect") return autofill_msg::Connect{std::move(token)};
    return autofill_msg::Dismiss{std::move(token)};
  }
  return std::nullopt;
}

std::optional<std::string> https_origin_of_url(std::string_view address) {
  constexpr std::string_view scheme = "https://";
  if (!address.starts_with(scheme)) return std::nullopt;
  std::string_view rest = address.substr(scheme.size());
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;
  std::string origin(scheme);
  for (char c : authority) origin.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  return origin;
}

std::optional<GatedAutofillMsg> pass_autofill_origin_gate(
    std::string_view text, std::string_view sender_address,
    const std::function<std::optional<TabAutofillOrigin>()>& tab_origin) {
  auto msg = parse_autofill_msg(text);
  if (!msg) return std::nullopt;
  auto tab = tab_origin();
  if (!tab) return std::nullopt;
  auto sender_origin = https_origin_of_url(sender_address);
  // Only the sender's side is normalised here, so the shell must supply the tab's origin in the
  // same form: lower-case letters and no trailing slash.
  if (!sender_origin || *sender_origin != tab->origin) return std::nullopt;
  return GatedAutofillMsg{std::move(*msg), std::move(tab->address), std::move(tab->origin)};
}

}  // namespace velmorin
