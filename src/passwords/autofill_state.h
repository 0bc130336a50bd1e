#pragma once
// The password-manager bridge's state as the browser keeps it: the pairing
// shown on the settings page, and per tab the focus waiting for an answer,
// the list last offered and the one-time token of a connect offer. Every
// step of a page is bound to the one before by these records.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "passwords/field_classification.h"

namespace velmorin {

namespace lockwen_status {
struct Idle {};
// Said after a pairing that worked, while paired.
struct Note {
  std::string text;
};
// Said after a pairing that failed, while not paired.
struct Failed {
  std::string text;
};
}  // namespace lockwen_status
using LockwenStatus = std::variant<lockwen_status::Idle, lockwen_status::Note, lockwen_status::Failed>;

// The bridge as a whole; what belongs to one tab is in AutofillTabState.
struct AutofillState {
  LockwenStatus lockwen_status;
  std::optional<std::string> pairing_code;  // present while a pairing runs
  bool pairing_from_page = false;
  std::uint32_t pairing_webview = 0;  // the asking tab, when from a page
  bool connect_declined = false;
};

using AutofillClock = std::chrono::steady_clock;

struct PendingFocus {
  LoginFields fields;
  std::string origin;
  std::uint32_t req = 0;
};

// The page learns titles, user names and the token; the items stay here.
struct AutofillOffer {
  LoginFields fields;
  std::string token;
  std::string origin;
  std::vector<std::string> rows;
  AutofillClock::time_point created;
};

struct FillRequest {
  LoginFields fields;
  std::string item;
  std::string origin;
};

// What autofill keeps for one tab's page; a navigation or closing the tab drops it.
struct AutofillTabState {
  std::optional<PendingFocus> pending;
  std::optional<AutofillOffer> offer;
  std::optional<std::string> connect_token;
  // The request of the fill out for this document; its values go to no other.
  std::optional<std::uint32_t> fill_req;
};

// How long a list may be picked from.
inline constexpr std::chrono::seconds kAutofillOfferLifetime{120};

// Drops the offer and stores the focus; true when no request was out for the
// tab yet (the caller then starts one; otherwise its answer serves this focus).
bool queue_autofill_focus(AutofillTabState& tab, PendingFocus focus);

// The fill a pick asks for, when the token, the age and the origin of the
// offer allow it. A wrong token, age or origin keeps the offer; otherwise it
// is used up, whether the pick names a row or not.
std::optional<FillRequest> take_fill_request(AutofillTabState& tab, std::string_view token,
                                             std::uint64_t pick, std::string_view tab_origin,
                                             AutofillClock::time_point now);

// True when `token` is the tab's connect token, which is then used up.
bool take_autofill_token(AutofillTabState& tab, std::string_view token);

// 16 random bytes as 32 lower-case hex digits.
std::string new_one_time_token();

// Six digits in two groups of three, from a 32-bit random number.
std::string pairing_code_from_number(std::uint32_t random);
std::string draw_pairing_code();

}  // namespace velmorin
