#pragma once
// Which navigations the shell is asked about in the engine's policy hook.
//
// WebKitGTK asks for a decision on every frame's navigation and cannot say
// which frame is navigating. The shell must hear of the main frame's
// navigations only (a frame must never become the tab's address), so the
// policy hook asks it only where the frame is known:
//  - loads the shell itself started (and reloads) are the main frame's;
//  - a form the page process saw the main frame submit;
//  - addresses that never reach the network (file:, qev:, mailto:, ...) are
//    asked at once: nothing else could stop them.
// Every other http(s) navigation goes ahead at this point; the web-process
// extension sends the main frame's document request (and each redirect) to
// the decide scheme instead when the shell has not allowed it, so that it
// fails before anything was sent, and the view asks the shell then. about:, data:, blob: and javascript:
// loads go ahead unasked.

#include <optional>
#include <string>
#include <string_view>

namespace velmorin {

enum class NavigationKind { LinkClicked, FormSubmitted, BackForward, Reload, FormResubmitted, Other };

struct NavigationFacts {
  std::string url;
  NavigationKind kind = NavigationKind::Other;
};

enum class GateDecision {
  AskNow,          // the main frame's: ask the shell
  AlreadyDecided,  // the main frame's, and the shell already allowed it
  AllowUnasked,    // maybe a frame's: the page process tells the main frame's apart
};

// A main document request the page process held back, as its failed load
// names it (see webext::kDecideScheme): the address and whether it is a redirect.
struct HeldNavigation {
  std::string url;
  bool redirect = false;
};
std::optional<HeldNavigation> held_navigation(std::string_view failed_url);

class NavigationGate {
 public:
  // The shell loaded an address (or reloaded): it is the main frame's.
  void expect_own_navigation(std::string url, bool decided = false) {
    own_ = std::move(url);
    own_decided_ = decided;
  }
  // The page process saw the main frame submit a form.
  void main_frame_form_submitted() { main_form_ = true; }

  GateDecision at_decision(const NavigationFacts& facts);

 private:
  std::string own_;
  bool own_decided_ = false;
  bool main_form_ = false;
};

}  // namespace velmorin
