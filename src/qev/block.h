#pragma once
// One block of a QEV answer: prose, a link, a contact card, a place, a
// follow-up suggestion, a form link, a sponsored note or a product. Blocks are
// read from sites and never written; every field is a text exactly as the site
// sent it.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/result.h"

namespace velmorin::qev {

struct TextBlock {
  std::string text;
};

struct LinkBlock {
  std::string label;
  std::string url;
  std::optional<std::string> description;
};

struct ContactCardBlock {
  std::string name;
  std::optional<std::string> phone;
  std::optional<std::string> phone_display;
  std::optional<std::string> url;
  std::optional<std::string> address;
};

struct LocationBlock {
  std::optional<std::string> name;
  std::string formatted;
  std::optional<std::string> street;
  std::optional<std::string> city;
  std::optional<std::string> state;
  std::optional<std::string> zip;
  std::optional<std::string> country;
};

struct SuggestionBlock {
  std::string text;
  std::optional<std::string> url;
};

struct FormBlock {
  std::string label;
  std::string url;
  std::optional<std::string> hint;
};

struct SponsoredBlock {
  std::string sponsor;
  std::string text;
  std::optional<std::string> url;
  std::optional<std::string> label;
};

struct ProductBlock {
  std::string name;
  std::string url;
  std::optional<std::string> price;
  std::optional<std::string> currency;
  std::optional<std::string> description;
  std::optional<std::string> image;
  std::optional<std::string> attribution;
};

// A block of a kind this program does not know; it keeps its place in the list.
struct UnknownBlock {};

// The alternatives stand in tag order: index() is the block's tag number.
using QevBlock = std::variant<TextBlock, LinkBlock, ContactCardBlock, LocationBlock, SuggestionBlock,
                              FormBlock, SponsoredBlock, ProductBlock, UnknownBlock>;

// Reads one block from JSON text (the road of a reply's `blocks` list: the
// kind must be a text).
Result<QevBlock> deserialize_qev_block(std::string_view json_text);

// The wire name of a block's kind ("contact_card"); "unknown" for UnknownBlock.
std::string_view qev_block_kind_name(const QevBlock& block);

}  // namespace velmorin::qev
