#include "shell/account/account_link.h"

#include "account/tokens.h"
#include "base/overloaded.h"
#include "shell/window/chrome_updates.h"

namespace velmorin {

void restore_session_thread(ShellProxy proxy) {
  RefreshOutcome outcome = refresh_access_token();
  std::visit(Overloaded{
                 [](std::monostate) {},
                 [&](AccountState& account) {
                   (void)proxy.post(user_event::SignInResult{std::move(account), false});
                 },
                 [&](std::string& error) {
                   (void)proxy.post(user_event::SignInResult{std::move(error), false});
                 },
             },
             outcome);
}

void open_account_page_with_link(ShellState& state, const std::string&) {
  // TODO(sync pairing): the cloud-profile link is handed to sync from the account page.
  show_status_toast(state, "Cloud-profile links are not supported yet");
}

}  // namespace velmorin
