#pragma once
// The small panel over a page that says how it was reached and how far it can
// be trusted: an encrypted or plain web page, a local file, a page built into
// the browser, or a QEV site reached directly or through the signed registry.

#include <optional>
#include <string>
#include <string_view>

#include "pages/page_not_loaded.h"
#include "qev/endpoint.h"

namespace velmorin {

// What the panel is built from, copied from the active tab.
struct SiteInfoView {
  std::string url{};
  // Present: the browser's own page stands where the page at `url` would be,
  // and the panel says why instead of describing a site.
  std::optional<PageNotLoaded> not_loaded{};
  std::optional<std::string> qev_target{};  // present: the panel describes a QEV site
  std::optional<qev::QevEndpoint> endpoint{};
  std::optional<qev::RegistryListing> registry{};
  bool is_private = false;
  std::string registry_domain{};  // the signed registry operator's, named in the trust texts
};
// The panel's HTML: its own style element, then the panel.
std::string render_site_info_panel(const SiteInfoView& view);

// What the tab's panel script takes: {"html","left","theme"} as JSON.
std::string site_info_panel_data(std::string_view html, unsigned left, std::string_view theme);

}  // namespace velmorin
