/*
 * Answers the engine's policy hook by the address alone. at_decision first matches the load
 * announced through expect_own_navigation, then refuses private schemes, then sorts what is left
 * by scheme. For loads that failed, two free functions work out from the failed address which one
 * the shell should hear of, or none.
 */
#include "platform/gtk/navigation_gate.h"

#include <glib.h>

#include "base/ascii.h"
#include "platform/webext/protocol.h"

namespace velmorin {
namespace {

// An address without a colon gives an empty scheme, which equals none of the listed ones, so
// at_decision answers AskNow for it.
std::string lower_scheme(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos) return {};
  return ascii_lower(url.substr(0, colon));
}

}  // namespace

std::optional<std::string> https_only_refused_url(std::string_view failed_url) {
  const std::string_view scheme = webext::kHttpsOnlyStopScheme;
  // The colon test keeps out a longer scheme that merely begins with this one.
  if (!failed_url.starts_with(scheme) || failed_url.substr(scheme.size(), 1) != ":") return std::nullopt;
  const std::string_view rest = failed_url.substr(scheme.size() + 1);
  // Null on a malformed escape, hence the test before use.
  g_autofree char* url = g_uri_unescape_segment(rest.data(), rest.data() + rest.size(), nullptr);
  // The page process refuses nothing but plain http.
  if (!url || !starts_with_ascii_nocase(url, "http://")) return std::nullopt;
  return std::string(url);
}

std::optional<std::string> main_frame_qev_address(std::string_view failed_url, bool refused_by_browser) {
  if (!refused_by_browser || lower_scheme(failed_url) != kQevScheme) return std::nullopt;
  return std::string(failed_url);
}

bool is_private_scheme_address(std::string_view url) {
  // The browser keeps the "velmorin-" schemes for itself (kBlockedScheme,
  // kHttpsOnlyStopScheme, and any it had before); no application handles them.
  return lower_scheme(url).starts_with("velmorin-");
}

bool NavigationGate::is_own(std::string_view url) const {
  // The engine writes "http://host" as "http://host/".
  return !own_.empty() &&
         (url == own_ || (url.size() == own_.size() + 1 && url.starts_with(own_) && url.back() == '/'));
}

GateDecision NavigationGate::at_decision(std::string_view url) {
  if (is_own(url)) {
    // One announcement covers one decision: a second navigation to the same http address gets
    // AllowUnasked, since it may be a frame's.
    own_.clear();
    return GateDecision::AskNow;
  }
  if (is_private_scheme_address(url)) return GateDecision::Refuse;
  const std::string scheme = lower_scheme(url);
  if (scheme == kQevScheme) return GateDecision::MainFrameOnly;
  for (const char* unasked : {"http", "https", "about", "data", "blob", "javascript"}) {
    if (scheme == unasked) return GateDecision::AllowUnasked;
  }
  return GateDecision::AskNow;
}

}  // namespace velmorin
