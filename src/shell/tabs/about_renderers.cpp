#include "shell/tabs/about_renderers.h"

#include <array>

#include "pages/downloads_page.h"
#include "pages/shortcuts_page.h"
#include "shell/core/shell_state.h"

namespace velmorin {

namespace {

// What a renderer is given: the state to gather its inputs from, the tab it
// is for, and the exact address.
struct AboutRequest {
  AboutPage page;
  const ShellState& state;
  std::uint32_t tab_id;
  const std::string& url;
};

using AboutRenderer = std::string (*)(const AboutRequest&);

std::string plain_page(const AboutRequest& request) {
  return render_plain_about_page(request.page, request.url);
}
std::string downloads_page(const AboutRequest& request) {
  return render_downloads_page(request.state.downloads);
}
std::string shortcuts_page(const AboutRequest&) {
  return render_shortcuts_page();
}

// One renderer per page, in the order of AboutPage. The pages still to come
// show a plain page until their renderers join here.
constexpr std::array<AboutRenderer, kAboutPageCount> kRenderers{
    plain_page,      // Audit
    plain_page,      // NewTab
    plain_page,      // History
    plain_page,      // Account
    plain_page,      // Settings
    plain_page,      // Bookmarks
    downloads_page,  // Downloads
    shortcuts_page,  // Shortcuts
    plain_page,      // Version
};

}  // namespace

std::string render_about_page(const ShellState& state, std::uint32_t tab_id, const std::string& url) {
  const AboutPage page = about_page_for_url(url);
  return kRenderers[static_cast<std::size_t>(page)](AboutRequest{page, state, tab_id, url});
}

}  // namespace velmorin
