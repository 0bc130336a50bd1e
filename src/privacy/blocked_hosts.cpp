/*
 * Gathers block entries from up to three sources into one vector and hands it to
 * build_blocker_engine. Each list file passes through read_list_file, which refuses text that is
 * not UTF-8 or is too short, and then goes into the vector line by line. The order is seeds,
 * trackers, ads; since the engine looks only at the first kMaxBlockerEntries entries, the tail of
 * the ad list is the first to be cut.
 */
#include "privacy/blocked_hosts.h"

#include <optional>
#include <unordered_set>

#include "base/files.h"
#include "base/unicode.h"
#include "privacy/filter_list.h"
#include "privacy/list_files.h"
#include "privacy/seed_list.h"

namespace velmorin {
namespace {

// A downloaded list of this many lines or fewer is not trusted to be one.
constexpr std::size_t kMinListLines = kSeedEntryCount;

std::optional<std::string> read_list_file(const std::filesystem::path& path) {
  auto text = read_file(path, kDefaultReadCap, LinkPolicy::Refuse);
  // The bound is exclusive: with 79 seed entries a file needs at least 80 lines, blank ones
  // included.
  if (!text || !is_valid_utf8(*text) || count_list_lines(*text) <= kMinListLines) return std::nullopt;
  return std::move(*text);
}

// Lines split at LF and trimmed, without the empty final line a final LF would give.
template <class Visit>
void for_each_file_line(std::string_view text, Visit visit) {
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    visit(trim_unicode_whitespace(text.substr(start, end - start)));
    start = end + 1;
  }
}

}  // namespace

std::size_t count_list_lines(std::string_view text) {
  std::size_t lines = 0;
  for_each_file_line(text, [&](std::string_view) { ++lines; });
  return lines;
}

std::vector<std::string> load_blocked_hosts(const std::filesystem::path& profile_dir, bool block_trackers,
                                            bool block_ads) {
  std::vector<std::string> entries(kSeedBlockEntries.begin(), kSeedBlockEntries.end());
  std::unordered_set<std::string_view> seeds(kSeedBlockEntries.begin(), kSeedBlockEntries.end());

  if (block_trackers)
    if (auto text = read_list_file(profile_dir / kTrackerListFile))
      for_each_file_line(*text, [&](std::string_view line) {
        // Compared with the seeds alone, so a line repeated within the tracker file is added each
        // time; the engine's table later folds such repeats into one slot.
        if (!line.empty() && !seeds.contains(line)) entries.emplace_back(line);
      });

  if (block_ads)
    if (auto text = read_list_file(profile_dir / kAdListFile)) {
      // Owns copies of the strings, because views into `entries` could dangle once emplace_back
      // makes the vector grow.
      std::unordered_set<std::string> known(entries.begin(), entries.end());
      std::optional<std::string_view> previous;
      for_each_file_line(*text, [&](std::string_view line) {
        if (line.empty() || known.contains(std::string(line))) return;
        // Only neighbours are compared: the file is sorted, so this drops its repeats.
        if (previous != line) entries.emplace_back(line);
        previous = line;
      });
    }
  return entries;
}

std::shared_ptr<const BlockerEngine> apply_blocker_lists(const std::filesystem::path& profile_dir,
                                                         bool block_trackers, bool block_ads) {
  // With either setting on, the seeds are in force as well.
  if (!block_trackers && !block_ads) return nullptr;
  return build_blocker_engine(load_blocked_hosts(profile_dir, block_trackers, block_ads));
}

}  // namespace velmorin
