#pragma once
// A view's answers to the engine's policy hook: whether a navigation goes
// ahead (the navigation gate's verdict, the shell asked where the answer is
// the tab's), which of them a page started by itself (PageStartedLoads), a
// link's new window (ask_shell_for_new_window), the page's navigations that
// give way to the user's load (UserLoadGuard), and the only loads a view of
// the shell's own documents takes: the shell's.

#include <webkit/webkit.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "platform/gtk/fullscreen_gate.h"
#include "platform/gtk/main_frame_document.h"
#include "platform/gtk/navigation_gate.h"
#include "platform/gtk/page_started_loads.h"
#include "platform/gtk/shell_load_watch.h"
#include "platform/gtk/user_load_guard.h"
#include "platform/gtk/user_presses.h"
#include "platform/webview.h"

namespace velmorin {

class NavigationDecisions {
 public:
  // All of these belong to the view that owns this, and outlive it.
  NavigationDecisions(WebKitWebView* view, const WebViewHandlers& handlers, bool shell_document,
                      PageStartedLoads& page_started_loads, FullscreenGate& fullscreen_gate,
                      const UserPresses& user_presses, const ShellLoadWatch& load_watch)
      : view_(view),
        handlers_(handlers),
        shell_document_(shell_document),
        page_started_loads_(page_started_loads),
        fullscreen_gate_(fullscreen_gate),
        user_presses_(user_presses),
        load_watch_(load_watch) {}
  ~NavigationDecisions();
  NavigationDecisions(const NavigationDecisions&) = delete;
  NavigationDecisions& operator=(const NavigationDecisions&) = delete;

  // The shell loads `url` itself (load_url, load_html), which `start` starts
  // in the engine: the main frame's load, and in a view of the shell's
  // documents the one it may take.
  void shell_loads(const std::string& url, UserLoadGuard::Start start) {
    shell_load_ = url;
    begin_shell_load(url, std::move(start));
  }
  // The shell reloads the page at `url`, which `start` does in the engine.
  void shell_reloads(const std::string& url, UserLoadGuard::Start start) {
    begin_shell_load(url, std::move(start));
  }
  // The shell's load ended, or the user left it (Stop, a step through the
  // document's own states).
  void shell_load_ended() { user_load_.end(); }
  // The main frame's load of `url` failed, or was `cancelled`.
  void load_failed(const std::string& url, bool cancelled) {
    user_load_.failed(url, cancelled, UserLoadGuard::Clock::now(), ShellLoadWatch::give_up_now());
  }
  // The shell's load ended past its decision, if it ever had one: a
  // decision on its address now is a page's.
  void shell_load_decided_for_good() { gate_.forget_own_navigation(); }

  // The engine's "decide-policy": true when it was decided here.
  gboolean decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                  const MainFrameDocument& document);

  // Whether the engine last decided on the shell's own load of `generation`,
  // with no other navigation decided since.
  bool own_load_decided_last(std::uint64_t generation) const { return own_load_decided_ == generation; }

  // The shell's answer on a navigation to `url` from `document`: true to go on.
  bool ask_shell(const std::string& url, bool gesture, const MainFrameDocument& document,
                 std::optional<std::string> redirected_load = std::nullopt) const;

 private:
  void begin_shell_load(const std::string& url, UserLoadGuard::Start start);
  void refuse_for_user_load(WebKitPolicyDecision* decision);
  // The address the engine is loading in the main frame; empty when it loads nothing.
  std::string engine_loads() const;
  void note_page_started_load(WebKitNavigationAction* action, const std::string& url, bool gesture,
                              const MainFrameDocument& document);
  std::optional<std::string> redirected_main_load(WebKitNavigationAction* action, const std::string& url,
                                                  const MainFrameDocument& document) const;
  gboolean decide_for_shell_document(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);

  WebKitWebView* view_;
  const WebViewHandlers& handlers_;
  bool shell_document_;
  PageStartedLoads& page_started_loads_;
  FullscreenGate& fullscreen_gate_;
  const UserPresses& user_presses_;
  const ShellLoadWatch& load_watch_;  // the end of the shell's load
  NavigationGate gate_;
  UserLoadGuard user_load_;
  guint start_again_source_ = 0;           // the user's load starts again on the loop's next turn
  std::optional<std::string> shell_load_;  // the shell's own load not yet decided
  // The load generation whose own load the engine last asked to go ahead
  // with, while no other navigation was decided since.
  std::optional<std::uint64_t> own_load_decided_;
};

}  // namespace velmorin
