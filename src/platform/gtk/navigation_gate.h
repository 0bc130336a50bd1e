#pragma once
// Which navigations the shell is asked about in the engine's policy hook.
//
// WebKitGTK asks for a decision on every frame's navigation and cannot say
// which frame is navigating, so the shell is asked only where the answer is
// the tab's:
//  - loads the shell itself started (and reloads) are the main frame's;
//  - addresses that never reach the network (file:, mailto:, ...) are asked
//    at once: nothing else could stop them;
//  - qev: addresses open the tab's conversation page, which only the main
//    frame may do: the engine goes on with them and loads nothing (the
//    browser fails every qev: request), and the main frame's failed load, which
//    no frame can cause, is what asks the shell (main_frame_qev_address).
// The browser's private schemes ("velmorin-...") are refused whoever names
// them, new windows included.
// Every other navigation (http(s), about:, data:, blob:, javascript:) goes on
// unasked, exactly as the page made it: its method, body, Referer and cookies
// are the engine's. The shell learns of a main frame's new document when it
// commits; HTTPS-only mode refuses in the page process.

#include <optional>
#include <string>
#include <string_view>

namespace velmorin {

enum class GateDecision {
  AskNow,         // the tab's: ask the shell
  AllowUnasked,   // maybe a frame's: the engine goes on
  MainFrameOnly,  // a qev: address: the engine goes on, the main frame's failed load asks
  Refuse,         // the browser's own private schemes, which no page may navigate to
};

// The address a page process refused for HTTPS-only mode, as the view's
// failed load names it (see webext::kHttpsOnlyStopScheme); none for any
// other failed load.
std::optional<std::string> https_only_refused_url(std::string_view failed_url);

// The scheme of QEV addresses, which the engine knows only to fail its
// requests (see MainFrameOnly).
inline constexpr char kQevScheme[] = "qev";

// The qev: address the main frame navigated to, when its load failed with
// the browser's refusal of qev: requests (an unknown protocol); none for any
// other failed load (a stopped or superseded one among them).
std::optional<std::string> main_frame_qev_address(std::string_view failed_url, bool refused_by_browser);

// One of the browser's own "velmorin-" schemes, which no page may open.
bool is_private_scheme_address(std::string_view url);

class NavigationGate {
 public:
  // The shell loaded an address (or reloaded): it is the main frame's.
  void expect_own_navigation(std::string url) { own_ = std::move(url); }
  // The shell's load is known never to start: a decision on its address is
  // a page's.
  void forget_own_navigation() { own_.clear(); }

  GateDecision at_decision(std::string_view url);
  // Whether a decision on `url` now would be of the shell's own load.
  bool is_own(std::string_view url) const;

 private:
  std::string own_;
};

}  // namespace velmorin
