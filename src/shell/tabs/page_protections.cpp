/*
 * Builds the script that registers a receiver for each page protection, and later sends the
 * enabled ones the data that starts them. Both halves share the channel constants, so a message
 * finds its receiver.
 */
#include "shell/tabs/page_protections.h"

#include "pages/url_origin.h"
#include "privacy/ad_hiding.h"
#include "privacy/tracking_params.h"
#include "shell/core/assets.h"
#include "shell/core/shell_state.h"
#include "shell/window/chrome_updates.h"

namespace velmorin {

namespace {

constexpr char kConsentChannel[] = "consent";
constexpr char kCleanLinksChannel[] = "clean-links";
constexpr char kHideAdsChannel[] = "hide-ads";

// ipc.on(channel, function (parameter) { body }) for the shell world.
std::string receiver(std::string_view channel, std::string_view parameter, std::string_view body) {
  // The body is pasted in as source, unescaped; the newline after it keeps a trailing line comment
  // there from swallowing the closing brackets.
  return "window.ipc.on('" + std::string(channel) + "',function(" + std::string(parameter) + "){\n" +
         std::string(body) + "\n});\n";
}

}  // namespace

std::string build_privacy_receiver_script() {
  return receiver(kConsentChannel, "", embedded_asset("consent_banners.js")) +
         receiver(kCleanLinksChannel, "", build_link_cleaner_script()) +
         receiver(kHideAdsChannel, "css", std::string(hiding_style_function()) + "(String(css));");
}

void start_privacy_scripts(ShellState& state, std::uint32_t tab_id, const std::string& url) {
  std::vector<Tab>& tabs = state.window.tabs;
  if (state.prefs.reject_cookie_banners) deliver_to_tab(tabs, tab_id, ShellScriptData{kConsentChannel, {}});
  if (state.prefs.strip_tracking_params) deliver_to_tab(tabs, tab_id, ShellScriptData{kCleanLinksChannel, {}});
  // Ad hiding comes last because these returns end the whole function: a protection added below
  // would also depend on block_ads and a host.
  if (!state.prefs.block_ads) return;
  const auto host = extract_http_host(url);
  if (!host) return;
  if (auto css = hiding_css_for_host(state.profile_dir, *host))
    deliver_to_tab(tabs, tab_id, ShellScriptData{kHideAdsChannel, std::move(*css)});
}

}  // namespace velmorin
