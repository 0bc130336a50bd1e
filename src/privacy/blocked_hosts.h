#pragma once
// The block entries in force: the seed list plus the downloaded tracker and
// ad lists of the profile folder, and the engine built from them.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "privacy/blocker_engine.h"

namespace velmorin {

// Lines as split at LF: a final line without LF counts, a final LF adds none.
std::size_t count_list_lines(std::string_view text);

// The seed entries, then the tracker list's new lines (when `block_trackers`),
// then the ad list's new lines (when `block_ads`). A list file that is
// missing, not UTF-8, or of 79 lines or fewer is left out.
std::vector<std::string> load_blocked_hosts(const std::filesystem::path& profile_dir, bool block_trackers,
                                            bool block_ads);

// The engine for the current settings, for the caller to install; null when
// both settings are off (the engine in force then stays until it is dropped).
std::shared_ptr<const BlockerEngine> apply_blocker_lists(const std::filesystem::path& profile_dir,
                                                         bool block_trackers, bool block_ads);

}  // namespace velmorin
