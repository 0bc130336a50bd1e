#include "shell/account/account_link.h"

#include "shell/window/chrome_updates.h"

namespace velmorin {

void restore_session_thread(ShellProxy) {
  // TODO(sign-in session): no session is kept yet; nothing to post.
}

void open_account_page_with_link(ShellState& state, const std::string&) {
  // TODO(account page): the cloud-profile link is handed to sync from the account page.
  show_status_toast(state, "Cloud-profile links are not supported yet");
}

}  // namespace velmorin
