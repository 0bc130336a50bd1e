#include "passwords/autofill_state.h"

namespace velmorin {

void forget_autofill_webview(AutofillState& autofill, std::uint32_t tab_id) {
  autofill.offers.erase(tab_id);
  autofill.pending_focus.erase(tab_id);
  autofill.connect_tokens.erase(tab_id);
}

std::string autofill_page_script() {
  // TODO(autofill): the sign-in field watcher.
  return {};
}

}  // namespace velmorin
