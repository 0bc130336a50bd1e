/*
 * Writes the traces that answers results leave, looking the tab up afresh on each call.
 */
#include "shell/answers/qev_shell_text.h"

#include "base/escape.h"
#include "profile/audit_log.h"
#include "shell/core/shell_state.h"
#include "shell/window/windows.h"

namespace velmorin {

void audit_qev_contact(ShellState& state, std::uint32_t tab_id, std::string_view kind,
                       std::string_view detail) {
  const Tab* tab = find_tab(state.window.tabs, tab_id);
  append_audit_entry(kind, tab && !tab->is_private ? detail : kPrivateQevAudit);
}

void add_qev_console_line(ShellState& state, const std::string& line) {
  // The `&&` guard makes this a no-op in a panel that hasn't defined the hook yet.
  eval_in_console_panel(state, "window.__addEntry&&__addEntry('qev'," + quote_js_string(line) + ");");
}

}  // namespace velmorin
