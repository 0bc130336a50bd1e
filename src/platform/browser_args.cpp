// The start arguments translated into this engine's own settings.

#include "platform/web_engine.h"

namespace velmorin {
namespace {

constexpr std::string_view kAutoplayPolicy = "--autoplay-policy=";
constexpr std::string_view kEnableFeatures = "--enable-features=";
constexpr std::string_view kCookieBlockingFeature = "ForceThirdPartyCookieBlockingEnabled";

// Compares whole entries between commas, so a longer name that merely contains the wanted one does
// not match.
bool lists_feature(std::string_view features, std::string_view wanted) {
  while (!features.empty()) {
    const auto comma = features.find(',');
    if (features.substr(0, comma) == wanted) return true;
    if (comma == std::string_view::npos) break;
    features.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace

void apply_browser_args(std::string_view args, WebEngineOptions& options) {
  // Both options are reset first, so an argument that is absent means off, whatever the caller had
  // set.
  options.block_third_party_cookies = false;
  options.autoplay_without_gesture = false;
  while (!args.empty()) {
    const auto space = args.find(' ');
    const std::string_view arg = args.substr(0, space);
    if (arg.starts_with(kAutoplayPolicy)) {
      // The last autoplay argument wins, while the cookie option below can only be turned on, by
      // any one of several feature lists.
      options.autoplay_without_gesture = arg.substr(kAutoplayPolicy.size()) == "no-user-gesture-required";
    } else if (arg.starts_with(kEnableFeatures) &&
               lists_feature(arg.substr(kEnableFeatures.size()), kCookieBlockingFeature)) {
      options.block_third_party_cookies = true;
    }
    if (space == std::string_view::npos) break;
    // Splits at every single space, with no quoting; doubled spaces yield an empty argument that
    // matches neither prefix.
    args.remove_prefix(space + 1);
  }
}

}  // namespace velmorin
