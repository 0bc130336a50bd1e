/*
 * Turns one JSON value into a block. read_block finds the kind, read_kind maps it to a tag number,
 * and the tag picks a reader from a table of template instances, each of which fills one struct
 * through its field list. The value has two shapes: an object with a "kind" member, or an array
 * that starts with the kind and goes on with the fields in declared order. The name table, the
 * reader table and the variant must keep the same order.
 */
#include "qev/block.h"

#include <fmt/format.h>

#include <array>

#include "qev/wire_json.h"

namespace velmorin::qev {
namespace {

// Wire names in tag order; the tag number of a kind is its index here.
constexpr std::array<std::string_view, 8> kKindNames = {"text",       "link", "contact_card", "location",
                                                        "suggestion", "form", "sponsored",    "product"};
// Eight, one past the last named tag and also the index of UnknownBlock in the variant. It is no
// valid index into the name or reader tables, so read_block deals with it before the lookup.
constexpr std::size_t kUnknownTag = kKindNames.size();

// The fields of each case in declared order, bound to a block being read.
std::vector<JsonField> fields_of(TextBlock& b) {
  return {{"text", json_take(b.text), true}};
}
// The order of the entries is part of the wire format: in the array form ["link", "Home", "u"],
// "Home" goes to label and "u" to url by position alone.
std::vector<JsonField> fields_of(LinkBlock& b) {
  return {{"label", json_take(b.label), true},
          {"url", json_take(b.url), true},
          {"description", json_take(b.description)}};
}
std::vector<JsonField> fields_of(ContactCardBlock& b) {
  return {{"name", json_take(b.name), true},
          {"phone", json_take(b.phone)},
          {"phone_display", json_take(b.phone_display)},
          {"url", json_take(b.url)},
          {"address", json_take(b.address)}};
}
std::vector<JsonField> fields_of(LocationBlock& b) {
  return {{"name", json_take(b.name)},      {"formatted", json_take(b.formatted), true},
          {"street", json_take(b.street)},  {"city", json_take(b.city)},
          {"state", json_take(b.state)},    {"zip", json_take(b.zip)},
          {"country", json_take(b.country)}};
}
std::vector<JsonField> fields_of(SuggestionBlock& b) {
  return {{"text", json_take(b.text), true}, {"url", json_take(b.url)}};
}
std::vector<JsonField> fields_of(FormBlock& b) {
  return {{"label", json_take(b.label), true}, {"url", json_take(b.url), true}, {"hint", json_take(b.hint)}};
}
std::vector<JsonField> fields_of(SponsoredBlock& b) {
  return {{"sponsor", json_take(b.sponsor), true},
          {"text", json_take(b.text), true},
          {"url", json_take(b.url)},
          {"label", json_take(b.label)}};
}
std::vector<JsonField> fields_of(ProductBlock& b) {
  return {{"name", json_take(b.name), true},
          {"url", json_take(b.url), true},
          {"price", json_take(b.price)},
          {"currency", json_take(b.currency)},
          {"description", json_take(b.description)},
          {"image", json_take(b.image)},
          {"attribution", json_take(b.attribution)}};
}

Result<std::size_t> read_kind(const JsonValue& kind, BlockKindForm form) {
  if (kind.is_string()) {
    const auto& text = kind.get_ref<const std::string&>();
    // A text is matched exactly. An unfamiliar one is no error but gives the unknown tag, so a new
    // kind of block does not spoil an answer.
    for (std::size_t i = 0; i < kKindNames.size(); ++i)
      if (kKindNames[i] == text) return i;
    return kUnknownTag;
  }
  if (form == BlockKindForm::TextOrNumber) {
    // Non-negative integers parse as unsigned; anything larger than 64 bits parses as a float.
    if (kind.is_number_unsigned()) return std::min<std::uint64_t>(kind.get<std::uint64_t>(), kUnknownTag);
    if (kind.is_number())
      return fail(
          fmt::format("invalid value: {}, expected a block kind (a text or a tag number)", kind.dump()));
    return json_type_error(kind, "a block kind (a text or a tag number)");
  }
  return json_type_error(kind, "a block kind (a text)");
}

// Reads the fields of case `Tag` from the held-back members (an object whose
// `kind` is skipped as an unknown name) or from the values after the kind.
template <std::size_t Tag>
Result<QevBlock> read_case(const JsonValue& value, bool array_form) {
  using Block = std::variant_alternative_t<Tag, QevBlock>;
  Block block;
  // The fields are bound to block, so it must stay in place until reading is done; it is moved out
  // last.
  auto fields = fields_of(block);
  std::string what = fmt::format("block kind \"{}\"", kKindNames[Tag]);
  if (array_form) {
    // The kind takes one place: ["text", "hi"] has size 2, which leaves 1 value for the 1 field.
    VELMORIN_TRY(check_array_length(value.size() - 1, fields.size(), what));
    // A copy of the tail, so that the record reader finds the first field at position 0.
    JsonValue values(value.begin() + 1, value.end());
    VELMORIN_TRY_CONTEXT(read_json_record(values, fields), what);
  } else {
    VELMORIN_TRY_CONTEXT(read_json_record(value, fields, RecordForm::ObjectOnly), what);
  }
  return QevBlock{std::move(block)};
}

using CaseReader = Result<QevBlock> (*)(const JsonValue&, bool);
// Indexed by tag, so the entry at each position must be the reader for that number. The size
// follows the name table: a name added without a reader would leave a null pointer in the last
// place.
constexpr std::array<CaseReader, kKindNames.size()> kCaseReaders = {read_case<0>, read_case<1>, read_case<2>,
                                                                    read_case<3>, read_case<4>, read_case<5>,
                                                                    read_case<6>, read_case<7>};

Result<QevBlock> read_block(const JsonValue& value, BlockKindForm form) {
  const JsonValue* kind = nullptr;
  bool array_form = false;
  if (value.is_object()) {
    // Every member is taken in before the case is chosen, so `kind` may stand anywhere.
    for (const auto& [name, member] : value.get_ref<const JsonValue::object_t&>()) {
      if (name != "kind") continue;
      // The scan goes on past the first hit to catch a second kind, rather than let one of the two
      // win by its position.
      if (kind) return fail("duplicate field `kind`");
      kind = &member;
    }
    if (!kind) return fail("missing field `kind`");
  } else if (value.is_array()) {
    if (value.empty()) return fail("missing field `kind`");
    kind = &value[0];
    array_form = true;
  } else {
    return json_type_error(value, "internally tagged enum QevBlock");
  }
  auto tag = VELMORIN_TRY(read_kind(*kind, form));
  if (tag == kUnknownTag) {
    // An unknown block carries nothing; in the array form it is its kind alone.
    if (array_form && value.size() != 1)
      return std::unexpected(check_array_length(value.size() - 1, 0, "an unknown block kind").error());
    return QevBlock{UnknownBlock{}};
  }
  return kCaseReaders[tag](value, array_form);
}

}  // namespace

// Both public readers end here, so errors from choosing the case and from reading its fields alike
// leave as decode errors.
Result<QevBlock> read_qev_block(const JsonValue& value, BlockKindForm form) {
  auto block = read_block(value, form);
  if (!block) return std::unexpected(as_decode_error(std::move(block.error())));
  return block;
}

Result<QevBlock> deserialize_qev_block_content(const JsonValue& value) {
  return read_qev_block(value, BlockKindForm::TextOrNumber);
}

Result<QevBlock> deserialize_qev_block(std::string_view json_text) {
  auto value = VELMORIN_TRY(parse_wire_json(json_text));
  return read_qev_block(value, BlockKindForm::TextOnly);
}

// UnknownBlock has index 8, outside the name table, and so falls through to the fixed text.
std::string_view qev_block_kind_name(const QevBlock& block) {
  if (block.index() < kKindNames.size()) return kKindNames[block.index()];
  return "unknown";
}

}  // namespace velmorin::qev
