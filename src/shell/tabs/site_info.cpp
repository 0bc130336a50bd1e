#include "shell/tabs/site_info.h"

#include "pages/site_info_panel.h"
#include "qev/config.h"
#include "shell/core/document_on_screen.h"
#include "shell/core/shell_state.h"
#include "shell/tabs/navigation.h"
#include "shell/tabs/tabs.h"
#include "shell/window/chrome_updates.h"

namespace velmorin {

void toggle_site_info_panel(ShellState& state, std::uint32_t left) {
  Tab* tab = find_tab(state.window.tabs, state.window.active_tab);
  if (!tab) return;
  // The panel vouches for the document on screen, never for a load still
  // under way; a tab that has shown none has nothing to describe. Nor is it
  // queued for a page of the browser's own on its way, over which it would
  // describe the page that page replaces.
  const DocumentOnScreen shown = document_on_screen(*tab);
  if (shown.url.empty() || tab->shell_page_pending) return;
  const SiteInfoView view{.url = shown.url,
                          .not_loaded = shown.not_loaded,
                          .qev_target = shown.qev_target,
                          .endpoint = shown.qev_endpoint,
                          .registry = shown.qev_listing,
                          .is_private = tab->is_private,
                          .registry_domain = qev::registry_domain(qev::qev_settings())};
  const std::string data =
      site_info_panel_data(render_site_info_panel(view), left, page_theme_name(state.prefs.theme));
  if (tab->webview) tab->webview->focus();
  // Delivered to the tab's shell-world script, not run as a script: the page
  // gets no user action from it and cannot reach the panel.
  deliver_to_tab(state.window.tabs, tab->id, ShellScriptData{"site-info", data});
}

void act_on_site_info(ShellState& state, std::uint32_t tab_id, const std::string& action) {
  const Tab* tab = find_tab(state.window.tabs, tab_id);
  if (!tab) return;
  if (auto url = build_site_action_url(action, *tab)) navigate_tab_to(state, tab_id, *url, std::nullopt);
}

}  // namespace velmorin
