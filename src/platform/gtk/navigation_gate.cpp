#include "platform/gtk/navigation_gate.h"

#include <glib.h>

#include <string_view>

#include "platform/webext/protocol.h"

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

std::optional<HeldNavigation> held_navigation(std::string_view failed_url) {
  const std::string_view scheme = webext::kDecideScheme;
  if (!failed_url.starts_with(scheme) || failed_url.substr(scheme.size(), 1) != ":") return std::nullopt;
  std::string_view rest = failed_url.substr(scheme.size() + 1);
  const bool redirect = rest.starts_with(webext::kDecideRedirect);
  if (!redirect && !rest.starts_with(webext::kDecideNavigation)) return std::nullopt;
  rest.remove_prefix(std::string_view(redirect ? webext::kDecideRedirect : webext::kDecideNavigation).size());
  g_autofree char* url = g_uri_unescape_segment(rest.data(), rest.data() + rest.size(), nullptr);
  if (!url || !*url) return std::nullopt;
  return HeldNavigation{url, redirect};
}

GateDecision NavigationGate::at_decision(const NavigationFacts& facts) {
  // The engine writes "http://host" as "http://host/".
  if (!own_.empty() && (facts.url == own_ || facts.url == own_ + "/")) {
    own_.clear();
    return own_decided_ ? GateDecision::AlreadyDecided : GateDecision::AskNow;
  }
  if (main_form_ &&
      (facts.kind == NavigationKind::FormSubmitted || facts.kind == NavigationKind::FormResubmitted)) {
    main_form_ = false;
    return GateDecision::AskNow;
  }
  const std::string scheme = lower_scheme(facts.url);
  if (scheme == "http" || scheme == "https") return GateDecision::AllowUnasked;
  if (scheme == "about" || scheme == "data" || scheme == "blob" || scheme == "javascript") {
    return GateDecision::AllowUnasked;
  }
  return GateDecision::AskNow;
}

}  // namespace velmorin
