#include "shell/tabs/about_renderers.h"

#include <array>

#include "account/account_page.h"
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
std::string shortcuts_page(const AboutRequest&) {
  return render_shortcuts_page();
}
std::string account_page(const AboutRequest& request) {
  const auto& account = request.state.account;
  // TODO(sync): the cloud-profile section from the sync controller's state.
  return render_account_page(account ? &*account : nullptr, "", account_page_state());
}

// One renderer per page, in the order of AboutPage. The pages still to come
// show a plain page until their renderers join here.
constexpr std::array<AboutRenderer, kAboutPageCount> kRenderers{
    plain_page,      // Audit
    plain_page,      // NewTab
    plain_page,      // History
    account_page,    // Account
    plain_page,      // Settings
    plain_page,      // Bookmarks
    plain_page,      // Downloads
    shortcuts_page,  // Shortcuts
    plain_page,      // Version
};

}  // namespace

std::string render_about_page(const ShellState& state, std::uint32_t tab_id, const std::string& url) {
  const AboutPage page = about_page_for_url(url);
  return kRenderers[static_cast<std::size_t>(page)](AboutRequest{page, state, tab_id, url});
}

}  // namespace velmorin
