#pragma once
// The privacy files in the profile folder.

#include <filesystem>
#include <string_view>

namespace velmorin {

inline constexpr std::string_view kTrackerListFile = "trackers.txt";
inline constexpr std::string_view kAdListFile = "ads.txt";
inline constexpr std::string_view kAdHidingFile = "ad-hiding.json";

inline std::filesystem::path ad_hiding_path(const std::filesystem::path& profile_dir) {
  return profile_dir / kAdHidingFile;
}

}  // namespace velmorin
