/*
 * Fills the hook pointers in the shell state, so that code can reach these functions without
 * including their headers. assemble_shell calls it before it opens the start-up tabs and loads the
 * windows' own pages.
 */
#include "shell/main/feature_hooks.h"

#include "shell/account/account_link.h"
#include "shell/answers/qev_address.h"
#include "shell/answers/qev_probe.h"
#include "shell/autofill/lockwen_pairing_flow.h"
#include "shell/core/shell_state.h"
#include "shell/default_browser/default_browser.h"

namespace velmorin {

void install_feature_hooks(ShellState& state) {
  state.hooks.open_qev_address = &open_qev_address;
  state.hooks.start_qev_lookup = &start_qev_lookup;
  state.hooks.start_qev_probe = &start_qev_probe;
  state.hooks.open_account_link = &open_account_page_with_link;
  state.hooks.default_browser_row = &render_default_browser_row;
  state.hooks.passwords_section = &render_shell_passwords_settings;
}

}  // namespace velmorin
