/*
 * Writes an offer id and a link secret into one link text and reads them back, refusing the whole
 * link when either value is missing or malformed.
 */
#include "sync/pairing_link.h"

#include <algorithm>

#include "base/encoding.h"
#include "base/unicode.h"
#include "sync/crypto.h"

namespace velmorin {
namespace {

bool is_offer_id_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool is_valid_offer_id(std::string_view id) {
  return !id.empty() && id.size() <= kMaxOfferIdLength && std::all_of(id.begin(), id.end(), is_offer_id_char);
}

}  // namespace

// The id goes in without escaping, so it must already keep to the characters of is_offer_id_char:
// an "&" inside it would end the "o" value early when the link is read.
std::string format_pairing_link(std::string_view offer_id, const SecretKey& link_secret) {
  std::string link(kPairingLinkPrefix);
  link += "?o=";
  link += offer_id;
  link += "&k=";
  link += encode_base64url(link_secret.span());
  return link;
}

std::optional<ParsedPairingLink> parse_pairing_link(std::string_view text) {
  text = trim_unicode_whitespace(text);
  auto question = text.find('?');
  if (question == std::string_view::npos) return std::nullopt;
  std::string_view base = text.substr(0, question);
  // Only this part is compared without regard to case; the id and the secret keep theirs.
  if (!equals_ascii_nocase(base, kPairingLinkPrefix) && !equals_ascii_nocase(base, "velmorin://pair/"))
    return std::nullopt;

  std::optional<std::string_view> offer_id;
  // Outer: was a "k" piece given; inner: did its value decode. The last "k" wins either way.
  std::optional<std::optional<SecretKey>> secret;
  std::string_view query = text.substr(question + 1);
  while (true) {
    auto amp = query.find('&');
    // Without a further "&", amp is npos and the piece runs to the end: "o=a1&x=2" gives "o=a1",
    // then "x=2", which is skipped.
    std::string_view piece = query.substr(0, amp);
    if (piece.size() >= 2 && piece[1] == '=') {
      if (piece[0] == 'k') secret = decode_key_base64url(piece.substr(2));
      if (piece[0] == 'o') offer_id = piece.substr(2);
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  if (!offer_id || !is_valid_offer_id(*offer_id)) return std::nullopt;
  if (!secret || !*secret) return std::nullopt;
  return ParsedPairingLink{std::string(*offer_id), **secret};
}

}  // namespace velmorin
