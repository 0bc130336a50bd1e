/*
 * Puts under test how trackers.txt and ads.txt are joined with the built-in seeds into one list,
 * and how a blocker engine is made from it. The result holds the seeds, then the tracker lines,
 * then the ad lines. Each test has a directory of its own; write puts a list there, and extra
 * loads it, checks the seeds and returns only what the files added, so indexes in the tests start
 * behind the seeds. A file under 80 lines is ignored, hence the numbered filler lines.
 */
#include "privacy/blocked_hosts.h"

#include <gtest/gtest.h>

#include "base/files.h"
#include "privacy/seed_list.h"
#include "test_support/temp_dir.h"

namespace velmorin {
namespace {

// A list file of `count` lines "prefixN.test", each followed by LF.
std::string numbered_lines(std::string_view prefix, int count) {
  // Numbering starts at 0, so 80 lines end with 79.
  std::string text;
  for (int i = 0; i < count; ++i) text += std::string(prefix) + std::to_string(i) + ".test\n";
  return text;
}

class LoadBlockedHosts : public ::testing::Test {
 protected:
  // ASSERT_TRUE returns from the function it stands in, so this helper has to be void, and a
  // failed write ends the helper but not the test that called it.
  void write(std::string_view name, std::string_view text) {
    ASSERT_TRUE(write_file_atomically(dir.path() / name, text));
  }
  std::vector<std::string> extra(bool trackers, bool ads) {
    auto entries = load_blocked_hosts(dir.path(), trackers, ads);
    EXPECT_GE(entries.size(), kSeedEntryCount);
    for (std::size_t i = 0; i < kSeedEntryCount; ++i) EXPECT_EQ(entries[i], kSeedBlockEntries[i]);
    return {entries.begin() + kSeedEntryCount, entries.end()};
  }
  TempDir dir;
};

// The count is the number of LFs, plus one if text follows the last of them: "a\nb" has one LF and
// a rest, which makes 2, and "a\n\nb\n" has three LFs and no rest, which makes 3. Empty lines
// count.
TEST(CountListLines, CountsLikeTheFilesAreSplit) {
  EXPECT_EQ(count_list_lines(""), 0u);
  EXPECT_EQ(count_list_lines("a"), 1u);
  EXPECT_EQ(count_list_lines("a\n"), 1u);
  EXPECT_EQ(count_list_lines("a\nb"), 2u);
  EXPECT_EQ(count_list_lines("a\n\nb\n"), 3u);
  EXPECT_EQ(count_list_lines("\n"), 1u);
  EXPECT_EQ(count_list_lines("a\r\nb\r\n"), 2u);
}

TEST_F(LoadBlockedHosts, SeedsAloneWithoutFiles) {
  EXPECT_TRUE(extra(true, true).empty());
  EXPECT_TRUE(extra(false, false).empty());
}

TEST_F(LoadBlockedHosts, ListOf79LinesIsIgnoredAnd80Count) {
  write("trackers.txt", numbered_lines("t", 79));
  EXPECT_TRUE(extra(true, false).empty());

  // 79 lines plus a last line without LF make 80.
  write("trackers.txt", numbered_lines("t", 79) + "last.test");
  auto lines = extra(true, false);
  ASSERT_EQ(lines.size(), 80u);
  EXPECT_EQ(lines.front(), "t0.test");
  EXPECT_EQ(lines.back(), "last.test");

  // A trailing LF adds no line: 79 lines and an extra LF are still 79.
  write("trackers.txt", numbered_lines("t", 78) + "x.test\n");
  EXPECT_TRUE(extra(true, false).empty());
}

TEST_F(LoadBlockedHosts, TrackerLinesAreTrimmedAndSeedsSkipped) {
  // The filler alone reaches the minimum, so the lines added below are judged only by their
  // content.
  std::string text = numbered_lines("t", 80);
  text += "  spaced.test\u3000\r\n";  // Unicode white space and CR trimmed
  text += "\n";                       // empty: skipped
  text += std::string(kSeedBlockEntries[0]) + "\n";
  text += "DoubleClick.net\n";  // not exactly a seed: kept as written
  text += "t5.test\n";          // repeats inside the file stay
  write("trackers.txt", text);
  auto lines = extra(true, false);
  // Of the five added lines the empty one and the exact seed are skipped: 80 + 3 = 83.
  ASSERT_EQ(lines.size(), 83u);
  EXPECT_EQ(lines[80], "spaced.test");
  EXPECT_EQ(lines[81], "DoubleClick.net");
  EXPECT_EQ(lines[82], "t5.test");
}

TEST_F(LoadBlockedHosts, AdLinesSkipKnownEntriesAndNeighbourRepeats) {
  write("trackers.txt", numbered_lines("t", 80));
  std::string ads = numbered_lines("a", 78);
  ads += "t3.test\n";                               // already a tracker line
  ads += std::string(kSeedBlockEntries[1]) + "\n";  // a seed
  ads += "dup.test\ndup.test\n";                    // neighbours: one entry
  ads += "a0.test\n";                               // not a neighbour: kept again
  write("ads.txt", ads);
  auto lines = extra(true, true);
  // 80 tracker lines and 78 ad lines, then dup.test once and the second a0.test. The tracker line
  // t3.test and the seed add nothing.
  ASSERT_EQ(lines.size(), 80u + 78u + 2u);
  EXPECT_EQ(lines[80], "a0.test");
  EXPECT_EQ(lines[80 + 78], "dup.test");
  EXPECT_EQ(lines[80 + 79], "a0.test");
}

TEST_F(LoadBlockedHosts, FlagsChooseTheFiles) {
  write("trackers.txt", numbered_lines("t", 80));
  write("ads.txt", numbered_lines("a", 80));
  EXPECT_EQ(extra(false, true).front(), "a0.test");
  EXPECT_EQ(extra(true, false).back(), "t79.test");
  EXPECT_EQ(extra(true, true).size(), 160u);
}

TEST_F(LoadBlockedHosts, FileThatIsNotUtf8IsAbsent) {
  write("trackers.txt", numbered_lines("t", 80) + "bad\xff.test\n");
  // The file has 81 lines, so its length is not the reason: a single bad byte discards the good
  // lines too.
  EXPECT_TRUE(extra(true, false).empty());
}

TEST_F(LoadBlockedHosts, ApplyBuildsTheEngineOrNothing) {
  write("trackers.txt", numbered_lines("t", 80));
  // With both flags off there is no engine at all, although load_blocked_hosts still returns the
  // seeds for the same flags.
  EXPECT_EQ(apply_blocker_lists(dir.path(), false, false), nullptr);
  auto engine = apply_blocker_lists(dir.path(), true, false);
  ASSERT_NE(engine, nullptr);
  EXPECT_TRUE(engine->has_host("t42.test"));
  EXPECT_TRUE(engine->has_host("doubleclick.net"));
  auto ads_only = apply_blocker_lists(dir.path(), false, true);
  // No ads.txt exists here, so the engine is built from the seeds alone.
  ASSERT_NE(ads_only, nullptr);
  EXPECT_FALSE(ads_only->has_host("t42.test"));
}

}  // namespace
}  // namespace velmorin
