#pragma once
// What the shell needs of the password-manager bridge and autofill, until
// that subsystem is wired into the shell.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velmorin {

struct AutofillState {
  enum class BridgeStatus { Starting, Connected, Failed };
  BridgeStatus status = BridgeStatus::Starting;
  std::string status_text;  // for Connected and Failed
  std::optional<std::string> pairing_code;
  std::optional<std::uint32_t> pairing_tab;
  bool dismissed_connect = false;
  // Per tab id: TODO(autofill): the offers, focus requests and connect tokens.
  std::map<std::uint32_t, std::string> offers;
  std::map<std::uint32_t, std::string> pending_focus;
  std::map<std::uint32_t, std::string> connect_tokens;
};

// Removes every entry of the tab from the record's maps.
void forget_autofill_webview(AutofillState& autofill, std::uint32_t tab_id);

// The in-page autofill script every web page gets. TODO(autofill): empty
// until the field classification exists.
std::string autofill_page_script();

// Payloads of the password-manager events. TODO(password manager): the
// suggestion list, the fill request and the fill data of the agent protocol.
struct LockwenSuggestionsResult {
  std::variant<std::vector<std::string>, std::string> result;  // sign-ins, or the error
};
struct LockwenFillResult {
  std::variant<std::monostate, std::string> result;  // the fill data, or the error
};
struct LockwenPairedResult {
  std::variant<bool, std::string> result;  // stored in a file, or the error
};

}  // namespace velmorin
