#include "platform/gtk/navigation_decisions.h"

#include <utility>

#include "platform/gtk/new_tab_links.h"
#include "platform/gtk/new_window_requests.h"

namespace velmorin {
namespace {

std::string text_or_empty(const char* text) {
  return text ? text : "";
}

std::string action_url(WebKitNavigationAction* action) {
  return text_or_empty(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
}

}  // namespace

gboolean NavigationDecisions::decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     const MainFrameDocument& document) {
  if (shell_document_) return decide_for_shell_document(decision, type);
  // Responses: the engine's own decision (it downloads what it cannot show).
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || opens_link_in_new_tab(action)) {
    // A link with a target, or one the user opens in a new tab: the engine
    // never opens a window itself, and nothing gets the browser's own addresses.
    webkit_policy_decision_ignore(decision);
    ask_shell_for_new_window(handlers_, action, document, user_presses_);
    return TRUE;
  }
  const std::string url = action_url(action);
  const bool redirect = webkit_navigation_action_is_redirect(action);
  if (!redirect && user_load_.asks_about_replaced_load(url)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (user_load_.refuses(url, redirect, user_presses_.latest(), UserLoadGuard::Clock::now(),
                         engine_loads())) {
    refuse_for_user_load(decision);
    return TRUE;
  }
  const bool gesture = webkit_navigation_action_is_user_gesture(action);
  // Only a start that follows the decision on the shell's own load can be
  // its start: a page that navigates after it, to the same address too
  // (the browser's pages are all about:blank), starts a load of its own.
  if (gate_.is_own(url)) {
    own_load_decided_ = document.load_generation;
  } else {
    own_load_decided_.reset();
  }
  note_page_started_load(action, url, gesture, document);
  bool allowed = true;
  switch (gate_.at_decision(url)) {
    case GateDecision::AskNow:
      allowed = ask_shell(url, gesture, document, redirected_main_load(action, url, document));
      break;
    case GateDecision::AllowUnasked:
    case GateDecision::MainFrameOnly:
      break;
    case GateDecision::Refuse:
      allowed = false;
      break;
  }
  if (allowed) {
    fullscreen_gate_.navigation_allowed();
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

std::string NavigationDecisions::engine_loads() const {
  return webkit_web_view_is_loading(view_) ? text_or_empty(webkit_web_view_get_uri(view_)) : std::string();
}

NavigationDecisions::~NavigationDecisions() {
  if (start_again_source_) g_source_remove(start_again_source_);
}

void NavigationDecisions::begin_shell_load(const std::string& url, UserLoadGuard::Start start) {
  if (start_again_source_) g_source_remove(std::exchange(start_again_source_, 0));
  gate_.expect_own_navigation(url);
  user_load_.begin(url, user_presses_.latest(), [this, url, start = std::move(start)] {
    gate_.expect_own_navigation(url);
    start();
  });
}

// The page's navigation took the user's load down when it was cancelled just
// before; one not yet started may be gone without a word. The load starts
// again once the engine is done with the refused navigation: a load started
// from inside the engine's question was at times never sent.
void NavigationDecisions::refuse_for_user_load(WebKitPolicyDecision* decision) {
  webkit_policy_decision_ignore(decision);
  const bool load_may_be_down = user_load_.was_cancelled() || !load_watch_.started();
  if (!load_may_be_down || start_again_source_) return;
  start_again_source_ = g_idle_add(
      [](gpointer data) {
        auto* self = static_cast<NavigationDecisions*>(data);
        self->start_again_source_ = 0;
        self->user_load_.start_again();
        return G_SOURCE_REMOVE;
      },
      this);
}

bool NavigationDecisions::ask_shell(const std::string& url, bool gesture, const MainFrameDocument& document,
                                    std::optional<std::string> redirected_load) const {
  return !handlers_.on_navigation || handlers_.on_navigation(WebNavigation{
                                         url, gesture, document.committed_url,
                                         document.uncommitted_load.has_value(), std::move(redirected_load)});
}

// A redirect goes on as the load it ends; any other navigation the page
// started itself is without a user action unless the engine saw one. The
// user's reload is the shell's own load: a reload without one is the page's
// location.reload().
void NavigationDecisions::note_page_started_load(WebKitNavigationAction* action, const std::string& url,
                                                 bool gesture, const MainFrameDocument& document) {
  if (webkit_navigation_action_is_redirect(action)) {
    if (const auto from = redirected_main_load(action, url, document))
      page_started_loads_.redirected(*from, url);
    return;
  }
  const WebKitNavigationType how = webkit_navigation_action_get_navigation_type(action);
  page_started_loads_.decided(url,
                              !gesture && !gate_.is_own(url) && how != WEBKIT_NAVIGATION_TYPE_BACK_FORWARD);
}

// When a server redirected the main frame's load to `url`, the address whose
// server sent the redirect. The engine makes a main-frame redirect's target
// the view's address before it asks; a frame's redirect leaves that address
// alone. The main resource is then the load's request as it stood before
// this redirect: the one a page started too, whose address the view never
// names, and the last hop of a chain.
std::optional<std::string> NavigationDecisions::redirected_main_load(
    WebKitNavigationAction* action, const std::string& url, const MainFrameDocument& document) const {
  if (!webkit_navigation_action_is_redirect(action) || url != text_or_empty(webkit_web_view_get_uri(view_)))
    return std::nullopt;
  if (auto sent_it = main_resource_url(view_)) return sent_it;
  return document.uncommitted_load.value_or(document.committed_url);
}

// A view of the shell's own documents goes only where the shell sends it:
// not where a link, a drop, a script or a reload from inside would take it.
gboolean NavigationDecisions::decide_for_shell_document(WebKitPolicyDecision* decision,
                                                        WebKitPolicyDecisionType type) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const std::string url = action_url(action);
  const bool own = type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && shell_load_ &&
                   (url == *shell_load_ || url == *shell_load_ + "/") &&
                   webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_RELOAD;
  if (own) {
    shell_load_.reset();
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

}  // namespace velmorin
