#pragma once
// The pairing link of an Add-a-device offer: "velmorin://pair?o=<offer id>&k=<secret>".

#include <optional>
#include <string>
#include <string_view>

#include "sync/secret.h"

namespace velmorin {

inline constexpr std::string_view kPairingLinkPrefix = "velmorin://pair";
inline constexpr std::size_t kMaxOfferIdLength = 64;

struct ParsedPairingLink {
  std::string offer_id;
  SecretKey secret;
};

// The offer id is written unchanged, the secret as unpadded base64url.
std::string format_pairing_link(std::string_view offer_id, const SecretKey& link_secret);
// None unless the link names an offer id of 1 to 64 letters, digits, "-" or "_" and a 32-byte secret.
std::optional<ParsedPairingLink> parse_pairing_link(std::string_view text);

}  // namespace velmorin
