#pragma once
// The weekly update of the block lists: freshness by the files' modification
// times, the download of EasyPrivacy (trackers) and EasyList (ads and hiding
// rules), the sanity checks, and the three profile files.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace velmorin {

// What one update did, one line per list attempted (tracker list, then ad
// list), for the audit log; `updated` when a list was written completely.
struct BlockerListUpdate {
  std::vector<std::string> lines;
  bool updated = false;
};

// Where the lists come from; tests point these at a loopback server.
struct ListSources {
  std::string list_host;  // named in the audit lines
  std::string tracker_list_url;
  std::string ad_list_url;
};
ListSources default_list_sources();

inline constexpr std::chrono::seconds kListMaxAge{604'800};
// A parsed list with fewer hosts (or hiding-rule domains) than this is an error page, not a list.
inline constexpr std::size_t kMinListHosts = 100;

// Due when a file in use (trackers.txt; ads.txt and ad-hiding.json) has no
// readable modification time, one later than now, or one more than seven days old.
bool blocker_lists_due(const std::filesystem::path& profile_dir, bool block_trackers, bool block_ads,
                       std::chrono::system_clock::time_point now);
bool blocker_lists_due(const std::filesystem::path& profile_dir, bool block_trackers, bool block_ads);

// The text of trackers.txt and ads.txt: the hosts joined by LF, no LF after the last.
std::string join_list_lines(const std::vector<std::string>& hosts);

// Creates the parent folder when needed (a failure there is ignored) and
// replaces the file through a temporary file and a rename.
Status write_text_file(const std::filesystem::path& path, std::string_view text);

// Downloads the enabled lists one after the other and rewrites the files of
// each list that passes its checks; the others keep their previous content.
// Waits while another update of this process is writing.
BlockerListUpdate update_blocker_lists(const std::filesystem::path& profile_dir, bool block_trackers,
                                       bool block_ads, const ListSources& sources);

struct ListUpdateSettings {
  bool block_trackers = true;
  bool block_ads = true;
  bool tracker_list_updates = true;
};

// Hands the finished update to the event loop (a failed post drops it).
using ListUpdatePoster = std::function<void(BlockerListUpdate)>;

// Starts the worker thread when blocking is on, updates are on, the lists
// are due, there are sources to fetch from and no update is running
// already; gives whether it started.
bool start_blocker_list_update(const ListUpdateSettings& settings, const std::filesystem::path& profile_dir,
                               const ListSources& sources, ListUpdatePoster post);
bool blocker_list_update_running();

// The event loop's record of a finished update: each line appended to the
// audit log as an entry of the kind "lists". The caller then, when
// `updated`, resets the hiding cache and rebuilds the engine.
void record_blocker_list_update(const BlockerListUpdate& update);

}  // namespace velmorin
