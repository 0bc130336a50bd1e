/*
 * Keeps the records that bind a page's pick or connect to the offer made before it, and draws the
 * random tokens and pairing codes. A new focus ends the current offer, and a successful take
 * removes the record it used, so neither kind of token works twice.
 */
#include "passwords/autofill_state.h"

#include <fmt/core.h>
#include <openssl/crypto.h>

#include <array>
#include <cstring>

#include "base/encoding.h"
#include "base/random.h"

namespace velmorin {

namespace {

// Tokens are compared without an early exit, so timing tells a page nothing.
bool same_token(std::string_view stored, std::string_view given) {
  // The sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both
  // sides.
  return stored.size() == given.size() && CRYPTO_memcmp(stored.data(), given.data(), stored.size()) == 0;
}

}  // namespace

bool queue_autofill_focus(AutofillTabState& tab, PendingFocus focus) {
  tab.offer.reset();
  // Must be read before the assignment below, after which a focus is always pending.
  const bool first = !tab.pending.has_value();
  tab.pending = std::move(focus);
  return first;
}

std::optional<FillRequest> take_fill_request(AutofillTabState& tab, std::string_view token,
                                             std::uint64_t pick, std::string_view tab_origin,
                                             AutofillClock::time_point now) {
  if (!tab.offer) return std::nullopt;
  const AutofillOffer& offer = *tab.offer;
  if (!same_token(offer.token, token)) return std::nullopt;
  if (now - offer.created > kAutofillOfferLifetime) return std::nullopt;
  if (offer.origin != tab_origin) return std::nullopt;
  // Moving the offer out leaves the reference `offer` unusable from here on; the later steps work
  // on `taken`.
  AutofillOffer taken = std::move(*tab.offer);
  tab.offer.reset();
  if (pick >= taken.rows.size()) return std::nullopt;
  return FillRequest{taken.fields, std::move(taken.rows[pick]), std::move(taken.origin)};
}

bool take_autofill_token(AutofillTabState& tab, std::string_view token) {
  if (!tab.connect_token || !same_token(*tab.connect_token, token)) return false;
  tab.connect_token.reset();
  return true;
}

std::string new_one_time_token() {
  std::array<std::uint8_t, 16> bytes{};
  fill_random(bytes);
  return hex_lower(bytes);
}

std::string pairing_code_from_number(std::uint32_t random) {
  // 1,234,567 leaves 234,567 and gives "234 567"; 42 gives "000 042", since both groups are padded
  // to three digits.
  const std::uint32_t n = random % 1'000'000;
  return fmt::format("{:03} {:03}", n / 1000, n % 1000);
}

std::string draw_pairing_code() {
  std::array<std::uint8_t, 4> bytes{};
  fill_random(bytes);
  std::uint32_t number = 0;
  std::memcpy(&number, bytes.data(), sizeof number);
  return pairing_code_from_number(number);
}

}  // namespace velmorin
