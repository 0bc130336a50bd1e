#pragma once
// Which navigations the shell is asked about, and when.
//
// WebKitGTK asks for a decision on every frame's navigation and cannot say
// which frame is navigating; only main-frame loads report their start and
// their response as the main frame's. The shell must hear of main-frame
// navigations only (an ad frame must never become the tab's address), so:
//  - navigations the shell itself started, those made by the user (a gesture,
//    a link, a form, back/forward, reload) and those to schemes that never
//    reach the network (file:, qev:, mailto:, ...) are asked about at once, as
//    main-frame navigations;
//  - script, meta-refresh, redirect and frame-source loads of http(s)
//    addresses, which are mostly frames, go ahead unasked; when one of them
//    turns out to be the main frame's (its response arrives as the main
//    document), the shell is asked then and a refusal drops the page;
//  - about:, data:, blob: and javascript: loads of that kind go ahead unasked.

#include <set>
#include <string>

namespace velmorin {

enum class NavigationKind { LinkClicked, FormSubmitted, BackForward, Reload, FormResubmitted, Other };

struct NavigationFacts {
  std::string url;
  NavigationKind kind = NavigationKind::Other;
  bool user_gesture = false;
};

enum class GateDecision { AskNow, AllowUnasked, AskAtResponse };

class NavigationGate {
 public:
  // The shell loaded an address (or reloaded): the decision for it is asked
  // at once, whatever its kind.
  void expect_own_navigation(std::string url) { own_ = std::move(url); }

  GateDecision at_decision(const NavigationFacts& facts);
  // The shell was asked about `url` and allowed it.
  void allowed(const std::string& url) { asked_.insert(url); }
  // The main frame started loading `url`.
  void main_load_started(const std::string& url);
  // The main frame's document answered: true when the shell has not been asked
  // about this navigation yet (it is asked once).
  bool ask_at_response();

 private:
  std::string own_;
  std::set<std::string> asked_;  // allowed since the last main-frame start
  bool current_asked_ = true;
};

}  // namespace velmorin
