/*
 * Refreshes the block list files of a profile when they are stale. start_blocker_list_update
 * checks the settings, the sources and the file ages, then runs the download on a worker thread,
 * which hands the result to the caller's poster. Each list is fetched, parsed and checked for size
 * before its files are replaced, so a bad download leaves the previous files in place. An atomic
 * flag turns away a second background start, while a mutex and the profile's lock file make the
 * writers take turns.
 */
#include "privacy/list_update.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "base/files.h"
#include "base/thread.h"
#include "privacy/filter_list.h"
#include "privacy/hiding_map.h"
#include "privacy/list_fetch.h"
#include "privacy/list_files.h"
#include "privacy/list_lock.h"
#include "profile/audit_log.h"

namespace velmorin {
namespace {

constexpr std::string_view kListHost = "easylist.to";

// One update at a time in this process: two must never write the same files.
// Starting one while another runs does nothing; a direct call waits its turn.
std::atomic<bool> update_running{false};
std::mutex update_mutex;

// A missing file counts as due, which is how a new profile gets its first lists.
bool file_due(const std::filesystem::path& path, std::chrono::system_clock::time_point now) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return true;
  auto modified =
      std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
  // A time in the future also counts as due; otherwise a file stamped while the clock ran ahead
  // would look fresh until the clock caught up. An age of exactly seven days is not yet due.
  return modified > now || now - modified > kListMaxAge;
}

std::string update_tracker_list(const std::filesystem::path& profile_dir, const ListSources& sources,
                                bool& updated) {
  const std::string failed = "Couldn't update the tracker list from " + sources.list_host + ": ";
  auto text = fetch_list_text(sources.tracker_list_url);
  if (!text) return failed + text.error().message;
  auto hosts = parse_blocked_hosts(*text);
  // fetch_list_text accepts any HTTP status, so this count is what keeps an error page from
  // replacing a good list: 99 hosts are refused, 100 pass.
  if (hosts.size() < kMinListHosts)
    return failed + "the list looked wrong (" + std::to_string(hosts.size()) +
           " domains); kept the previous one";
  if (auto written = write_text_file(profile_dir / kTrackerListFile, join_list_lines(hosts)); !written)
    return failed + written.error().message;
  // Set only on success and never cleared, because both lists share the flag and a failure of one
  // must not hide the other's new files.
  updated = true;
  return "Updated the tracker list from " + sources.list_host +
         " (EasyPrivacy): " + std::to_string(hosts.size()) + " domains";
}

std::string update_ad_list(const std::filesystem::path& profile_dir, const ListSources& sources,
                           bool& updated) {
  const std::string failed = "Couldn't update the ad list from " + sources.list_host + ": ";
  auto text = fetch_list_text(sources.ad_list_url);
  if (!text) return failed + text.error().message;
  auto hosts = parse_blocked_hosts(*text);
  auto hiding = parse_hiding_rules(*text);
  // Both results come from the same text and are checked before the first write, so a list short
  // of either kind changes neither file.
  if (hosts.size() < kMinListHosts || hiding.size() < kMinListHosts)
    return failed + "the list looked wrong (" + std::to_string(hosts.size()) + " domains, " +
           std::to_string(hiding.size()) + " sites); kept the previous one";
  if (auto written = write_text_file(profile_dir / kAdListFile, join_list_lines(hosts)); !written)
    return failed + written.error().message;
  if (auto written = write_text_file(profile_dir / kAdHidingFile, write_hiding_map_json(hiding)); !written)
    return failed + written.error().message;
  updated = true;
  return "Updated the ad list from " + sources.list_host + " (EasyList): " + std::to_string(hosts.size()) +
         " domains, hiding rules for " + std::to_string(hiding.size()) + " sites";
}

// The worker thread's body: the update, then its result handed to `post`.
void run_blocker_list_update(const std::filesystem::path& profile_dir, bool block_trackers, bool block_ads,
                             const ListSources& sources, const ListUpdatePoster& post) {
  BlockerListUpdate update = update_blocker_lists(profile_dir, block_trackers, block_ads, sources);
  // The files are written: a new update may start even before this result is handled.
  update_running.store(false);
  post(std::move(update));
}

}  // namespace

std::string join_list_lines(const std::vector<std::string>& hosts) {
  std::string text;
  for (const auto& host : hosts) {
    if (!text.empty()) text += '\n';
    text += host;
  }
  return text;
}

ListSources default_list_sources() {
  std::string origin = "https://" + std::string(kListHost);
  // Test runs switch the download off ("off") or point it at a loopback
  // server, so that no run of the suite reaches the real list host or leaves
  // a download thread behind.
  if (const char* value = std::getenv("VELMORIN_LIST_SOURCE")) {
    const std::string_view text(value);
    // The empty URLs returned here are what start_blocker_list_update recognises as nothing to
    // fetch from.
    if (text == "off") return {};
    if (text.starts_with("http://127.") || text.starts_with("https://")) origin = text;
  }
  std::string host = origin.substr(origin.find("://") + 3);
  return {host, origin + "/easylist/easyprivacy.txt", origin + "/easylist/easylist.txt"};
}

bool blocker_lists_due(const std::filesystem::path& profile_dir, bool block_trackers, bool block_ads,
                       std::chrono::system_clock::time_point now) {
  // Only lists in use are looked at, but one stale file is enough: the update that follows
  // downloads every enabled list again. A failed download leaves the old file time, so the list
  // stays due for the next check.
  if (block_trackers && file_due(profile_dir / kTrackerListFile, now)) return true;
  if (block_ads && (file_due(profile_dir / kAdListFile, now) || file_due(profile_dir / kAdHidingFile, now)))
    return true;
  return false;
}

bool blocker_lists_due(const std::filesystem::path& profile_dir, bool block_trackers, bool block_ads) {
  return blocker_lists_due(profile_dir, block_trackers, block_ads, std::chrono::system_clock::now());
}

Status write_text_file(const std::filesystem::path& path, std::string_view text) {
  // The parent is the profile folder, which holds private data: owner only.
  if (path.has_parent_path()) (void)create_dirs(path.parent_path(), 0700);
  return write_file_atomically(path, text);
}

BlockerListUpdate update_blocker_lists(const std::filesystem::path& profile_dir, bool block_trackers,
                                       bool block_ads, const ListSources& sources) {
  // The mutex comes first and keeps threads of this process apart even when the lock file cannot
  // be opened. Both are held through the downloads, so a waiting caller may wait for the network
  // too.
  std::lock_guard lock(update_mutex);
  const ListUpdateLock other_processes(profile_dir);
  BlockerListUpdate update;
  if (block_trackers) update.lines.push_back(update_tracker_list(profile_dir, sources, update.updated));
  if (block_ads) update.lines.push_back(update_ad_list(profile_dir, sources, update.updated));
  return update;
}

bool start_blocker_list_update(const ListUpdateSettings& settings, const std::filesystem::path& profile_dir,
                               const ListSources& sources, ListUpdatePoster post) {
  if (!settings.block_trackers && !settings.block_ads) return false;
  if (!settings.tracker_list_updates) return false;
  if (sources.tracker_list_url.empty() || sources.ad_list_url.empty()) return false;
  if (!blocker_lists_due(profile_dir, settings.block_trackers, settings.block_ads)) return false;
  // This must stay the last check: a refusal after the flag is set would leave it set with no
  // worker to clear it. The exchange sets and tests in one step, so of two simultaneous callers
  // only one goes on.
  if (update_running.exchange(true)) return false;

  // Everything is captured by value because the worker outlives this call and its reference
  // parameters.
  start_worker([settings, profile_dir, sources, post = std::move(post)] {
    run_blocker_list_update(profile_dir, settings.block_trackers, settings.block_ads, sources, post);
  });
  return true;
}

// Tells only of updates begun by start_blocker_list_update; a direct call to update_blocker_lists
// does not set the flag. It is already false while the result is being posted.
bool blocker_list_update_running() {
  return update_running.load();
}

// Failed lists have a line too, so they are logged even when `updated` is false.
void record_blocker_list_update(const BlockerListUpdate& update) {
  for (const auto& line : update.lines) append_audit_entry("lists", line);
}

}  // namespace velmorin
