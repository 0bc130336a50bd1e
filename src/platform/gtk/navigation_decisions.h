#pragma once
// A view's answers to the engine's policy hook: whether a navigation goes
// ahead (the navigation gate's verdict, the shell asked where the answer is
// the tab's), which of them a page started by itself (PageStartedLoads), a
// link's new window (ask_shell_for_new_window), the page's navigations that
// give way to the user's load, and whether the page took that load down
// (UserLoadGuard), and the only loads a view of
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
#include "platform/gtk/user_load_guard.h"
#include "platform/gtk/user_presses.h"
#include "platform/webview.h"

namespace velmorin {

class NavigationDecisions {
 public:
  // All of these belong to the view that owns this, and outlive it.
  NavigationDecisions(WebKitWebView* view, const WebViewHandlers& handlers, bool shell_document,
                      PageStartedLoads& page_started_loads, FullscreenGate& fullscreen_gate,
                      const UserPresses& user_presses)
      : view_(view),
        handlers_(handlers),
        shell_document_(shell_document),
        page_started_loads_(page_started_loads),
        fullscreen_gate_(fullscreen_gate),
        user_presses_(user_presses) {}
  ~NavigationDecisions() = default;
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
  // The main frame's load of `url` failed, or was `cancelled`: true when the
  // page on screen took the user's load down, which is to start again
  // (start_user_load_again) once the page's process is ended.
  bool load_failed(const std::string& url, bool cancelled) { return user_load_.failed(url, cancelled); }
  // The user's load vanished without a word (see UserLoadGuard::vanished):
  // true when it is to start again once the page's process is ended.
  bool user_load_vanished(bool asked_by_page_process) { return user_load_.vanished(asked_by_page_process); }
  // Whether a load the user started still holds the page's navigations back.
  bool holds_for_user_load() const { return user_load_.holds(); }
  void start_user_load_again() { user_load_.start_again(); }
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
  NavigationGate gate_;
  UserLoadGuard user_load_;
  std::optional<std::string> shell_load_;  // the shell's own load not yet decided
  // The load generation whose own load the engine last asked to go ahead
  // with, while no other navigation was decided since.
  std::optional<std::uint64_t> own_load_decided_;
};

}  // namespace velmorin
