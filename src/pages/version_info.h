#pragma once
// The facts of this build that the browser's own pages show.

#include <string_view>

namespace velmorin {

inline constexpr std::string_view kProductVersion = "0.14.0";
inline constexpr std::string_view kReleaseTag = "v0.14.0";
inline constexpr std::string_view kBuildDate = "2026-12-05";
inline constexpr std::string_view kPlatformName = "Linux";
inline constexpr std::string_view kEngineName = "WebKitGTK";
// The product's own site: its QEV site on the new-tab page, its terms of use on the version page.
inline constexpr std::string_view kProductHost = "velmorin.org";
inline constexpr std::string_view kTermsUrl = "https://velmorin.org/terms#license";

}  // namespace velmorin
