#include "platform/gtk/navigation_gate.h"

#include <string_view>

namespace velmorin {
namespace {

std::string lower_scheme(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos) return {};
  std::string scheme(url.substr(0, colon));
  for (char& c : scheme) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return scheme;
}

}  // namespace

GateDecision NavigationGate::at_decision(const NavigationFacts& facts) {
  // The engine writes "http://host" as "http://host/".
  if (!own_.empty() && (facts.url == own_ || facts.url == own_ + "/")) {
    own_.clear();
    return GateDecision::AskNow;
  }
  if (facts.user_gesture || facts.kind != NavigationKind::Other) return GateDecision::AskNow;
  const std::string scheme = lower_scheme(facts.url);
  if (scheme == "http" || scheme == "https") return GateDecision::AskAtResponse;
  if (scheme == "about" || scheme == "data" || scheme == "blob" || scheme == "javascript") {
    return GateDecision::AllowUnasked;
  }
  return GateDecision::AskNow;
}

void NavigationGate::main_load_started(const std::string& url) {
  current_asked_ = asked_.contains(url);
  own_.clear();
  asked_.clear();
}

bool NavigationGate::ask_at_response() {
  if (current_asked_) return false;
  current_asked_ = true;
  return true;
}

}  // namespace velmorin
