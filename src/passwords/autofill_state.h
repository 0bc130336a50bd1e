#pragma once
// The password-manager bridge's state as the browser keeps it, and the
// autofill script every web page gets.

#include <cstdint>
#include <optional>
#include <string>

namespace velmorin {

// The bridge as a whole; what belongs to one tab is in AutofillTabState.
struct AutofillState {
  enum class BridgeStatus { Starting, Connected, Failed };
  BridgeStatus status = BridgeStatus::Starting;
  std::string status_text;  // for Connected and Failed
  std::optional<std::string> pairing_code;
  std::optional<std::uint32_t> pairing_tab;
  bool dismissed_connect = false;
};

// What autofill keeps for one tab's page; a new navigation starts it afresh.
// TODO(autofill): the offers, focus requests and connect tokens.
struct AutofillTabState {
  std::optional<std::string> offer;
  std::optional<std::string> pending_focus;
  std::optional<std::string> connect_token;
};

// The in-page autofill script every web page gets. TODO(autofill): empty
// until the field classification exists.
std::string autofill_page_script();

}  // namespace velmorin
