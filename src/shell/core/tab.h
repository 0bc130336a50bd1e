#pragma once
// One tab: its content webview and what the shell knows about its page.
// Looked up by id everywhere; never held across events.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "answers/answer_records.h"
#include "pages/nav_history.h"
#include "pages/page_not_loaded.h"
#include "passwords/autofill_state.h"
#include "platform/webview.h"
#include "profile/file_access.h"
#include "qev/endpoint.h"

namespace velmorin {

// Data for the shell's own scripts in a tab's page (WebView::deliver_to_shell_script).
struct ShellScriptData {
  std::string channel;
  std::string data;
};

// What a tab showed when its document last committed. A load the shell
// started that ends without a document of its own gives the tab back to it:
// the address bar, the title and the history name the document on screen.
struct ShownDocument {
  std::string url;
  std::optional<std::string> title;
  NavHistory history;
  std::optional<std::uint64_t> page_serial;
  std::uint64_t load_serial = 0;
  std::optional<std::string> https_stop_url;
  std::optional<std::string> qev_target;
  std::optional<qev::QevEndpoint> qev_endpoint;
  std::optional<qev::RegistryListing> qev_listing;
  std::optional<std::string> qev_app;
  std::string shell_page_secret;
  std::optional<PageNotLoaded> not_loaded;
};

// What a tab said of a load of the shell's, and had queued for it, when the
// load was taken for ended without a document: the engine may start it after
// all, when it was only slow.
struct GivenUpLoad {
  ShownDocument said;
  std::vector<std::string> pending_scripts;
  std::vector<std::string> pending_toasts;
  std::vector<ShellScriptData> pending_shell_data;
  std::optional<std::string> pending_note;
  bool shell_page_pending = false;
  bool ready = false;
  bool loading = false;
};

// A load of a web address the user asked for (see Tab::user_load).
struct UserLoad {
  std::string url;
  std::uint64_t generation = 0;  // the view's load generation as it started
};

struct Tab {
  std::optional<std::uint64_t> page_serial;  // the shell-written page the current entry shows
  std::string url;                           // the address as the shell knows it
  NavHistory history;
  std::vector<QevTurn> turns;
  std::vector<std::string> capabilities;
  std::vector<std::string> pending_scripts;         // run in order once the document is ready
  std::vector<std::string> pending_toasts;          // shown once the document is ready
  std::vector<ShellScriptData> pending_shell_data;  // delivered in order once the document is ready
  std::unique_ptr<WebView> webview;
  // Shared with the tab's navigation handler, which decides file: loads on its own.
  std::shared_ptr<FileAccess> file_access = std::make_shared<FileAccess>();
  std::optional<std::string> title;  // as the page last reported it
  std::optional<std::string> qev_target;
  std::optional<qev::QevEndpoint> qev_endpoint;
  std::optional<qev::RegistryListing> qev_listing;
  std::optional<std::string> qev_app;
  std::optional<std::string> conversation_site;
  std::optional<std::string> pending_note;
  std::optional<std::string> pending_question;
  std::uint64_t load_serial = 0;
  // Questions of the tab's conversation page on their way; a few at most.
  std::uint32_t questions_in_flight = 0;
  // Question workers watch this: once the tab is gone they stop reading and close their connection.
  std::shared_ptr<const bool> question_watch = std::make_shared<const bool>(true);
  double zoom = 1.0;
  std::uint32_t id = 0;
  bool is_private = false;
  bool loading = false;
  bool ready = false;          // the document takes scripts now
  bool shell_page_pending = false;  // a shell page is loading: only its own document makes the tab ready
  bool pinned = false;
  bool audible = false;
  bool muted = false;
  bool visit_untitled = false;  // the page's visit was recorded before the page named itself
  std::vector<std::string> blocked_popups;  // at most 5, newest last
  // The number of the user's latest press into the page (see WebNewWindowRequest)
  // at the last new window that opened a tab: the act that gave the page it.
  std::optional<std::uint64_t> new_tab_act;
  std::optional<std::string> https_stop_url;
  // Set while the browser's own page stands where the page at `url` would be
  // (an error page, the HTTPS-only notice): nothing vouches for that site.
  std::optional<PageNotLoaded> not_loaded;
  std::optional<std::string> consent_host;
  bool page_consent_recorded = false;  // the current page load wrote its consent line
  // Requests of the current page that the filter answered with the empty 403.
  std::uint32_t blocked_requests = 0;
  // The secret of the internal page last written into the tab (see page_seal.h);
  // empty while the tab shows anything else.
  std::string shell_page_secret;
  // The internal page last written into the tab, before its seal: written
  // again when its load was given up and the engine starts about:blank after all.
  std::string shell_page_html;
  // The load the user asked for last (not one a page asked for through a new
  // window), as the view started it, until the tab has ended a page process
  // that held it up: a page process that stops answering meanwhile is ended
  // and the load started again, once.
  std::optional<UserLoad> user_load;
  // The about: page is to be drawn again once the press held over the window is released.
  bool render_again_on_release = false;
  AutofillTabState autofill;  // the password manager's offer and requests for this page
  ShownDocument shown;
  std::optional<GivenUpLoad> given_up;  // until the next document commits
};

// The tab with this id in a window's list, or null.
Tab* find_tab(std::vector<Tab>& tabs, std::uint32_t id);
const Tab* find_tab(const std::vector<Tab>& tabs, std::uint32_t id);

}  // namespace velmorin
