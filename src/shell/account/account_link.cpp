#include "shell/account/account_link.h"

#include "base/unicode.h"
#include "profile/percent_encoding.h"
#include "shell/window/chrome_updates.h"
#include "shell/core/shell_state.h"

namespace velmorin {

std::string account_button_label(const AccountState& account) {
  if (!account.display_name.empty()) return account.display_name;
  if (!account.email.empty()) return account.email;
  return "signed in";
}

std::string decode_query_component(std::string_view text) {
  std::string blanks(text);
  for (char& c : blanks)
    if (c == '+') c = ' ';
  return to_valid_utf8(percent_decode_bytes(blanks));
}

void restore_session_thread(EventProxy<UserEvent>) {
  // TODO(sign-in session): no session is kept yet; nothing to post.
}

void open_account_page_with_link(ShellState& state, const std::string&) {
  // TODO(account page): the cloud-profile link is handed to sync from the account page.
  show_status_toast(state, "Cloud-profile links are not supported yet");
}

}  // namespace velmorin
