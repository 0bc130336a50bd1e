/*
 * Exercises the audit log, a file with one JSON object per line, from the pure parsing and
 * formatting functions up to appending on disk. Appends go to the end of the file; reading returns
 * file order, while the recent view starts from the end. An append that takes the file over its
 * size limit rewrites it from the parsed entries, which drops unreadable lines and keeps at most
 * the newest thousand. The file tests share the profile folder of their fixture and plant file
 * contents directly where an exact size or order matters.
 */
#include "profile/audit_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include "base/clock.h"
#include "base/files.h"
#include "profile_env.h"

namespace velmorin {
namespace {

using AuditLogTest = ProfileTest;

std::vector<std::string> kinds_of(const std::vector<AuditEntry>& entries) {
  std::vector<std::string> kinds;
  for (const auto& e : entries) kinds.push_back(e.kind);
  return kinds;
}

TEST_F(AuditLogTest, FirstAppendCreatesFolderAndFile) {
  // Reading before the first append must give an empty list, not an error.
  EXPECT_TRUE(read_recent_audit_entries(500).empty());
  std::int64_t before = unix_now_seconds();
  append_audit_entry("qev", "Asked example.org");
  std::string text = read("audit.jsonl");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
  EXPECT_TRUE(text.ends_with(R"(,"kind":"qev","detail":"Asked example.org"})"
                             "\n"));
  EXPECT_TRUE(text.starts_with(R"({"ts":)"));
  auto entries = read_audit_entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_GE(entries[0].ts, before);
  EXPECT_LE(entries[0].ts, unix_now_seconds());
  // The mask leaves just the permission bits, which must be read and write for the owner and
  // nothing for others.
  EXPECT_EQ(std::filesystem::status(file("audit.jsonl")).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(AuditLogTest, ALinkInTheLogsPlaceIsNeitherAppendedThroughNorRead) {
  TempDir elsewhere;
  const auto target = elsewhere.path() / "victim";
  // The planted line is a valid entry, so following the link on reading would return one instead
  // of none.
  ASSERT_TRUE(write_file_atomically(target, "{\"ts\":1,\"kind\":\"x\",\"detail\":\"planted\"}\n"));
  ASSERT_TRUE(create_dirs(profile_dir()));
  std::filesystem::create_symlink(target, file("audit.jsonl"));
  append_audit_entry("fetch", "https://a.test/");
  EXPECT_EQ(read_file(target).value(), "{\"ts\":1,\"kind\":\"x\",\"detail\":\"planted\"}\n");
  EXPECT_TRUE(read_audit_entries().empty());
}

TEST_F(AuditLogTest, NewestFirstIsTheLastAppended) {
  append_audit_entry("qev", "one");
  append_audit_entry("probe", "two");
  EXPECT_EQ(kinds_of(read_audit_entries()), (std::vector<std::string>{"qev", "probe"}));
  EXPECT_EQ(kinds_of(read_recent_audit_entries(500)), (std::vector<std::string>{"probe", "qev"}));
}

// The timestamps fall while the position in the file rises, so this shows that newest means last
// in the file: the cut to three gives e, d, c although their times are the lowest.
TEST_F(AuditLogTest, RecentCutsToTheCount) {
  write("audit.jsonl",
        "{\"ts\":5,\"kind\":\"a\",\"detail\":\"\"}\n{\"ts\":4,\"kind\":\"b\",\"detail\":\"\"}\n"
        "{\"ts\":3,\"kind\":\"c\",\"detail\":\"\"}\n{\"ts\":2,\"kind\":\"d\",\"detail\":\"\"}\n"
        "{\"ts\":1,\"kind\":\"e\",\"detail\":\"\"}\n");
  EXPECT_EQ(kinds_of(read_recent_audit_entries(3)), (std::vector<std::string>{"e", "d", "c"}));
  EXPECT_TRUE(read_recent_audit_entries(0).empty());
}

// All three members must be present once and with the right type; their order, extra members and
// surrounding blanks don't matter. The time must be an integer that fits in 64 signed bits:
// 9223372036854775808 is one above the maximum. The last case ends its text in the middle of a
// UTF-8 sequence.
TEST(AuditLine, ReadingRules) {
  struct Case {
    std::string_view line;
    bool reads;
  } cases[] = {
      {R"({"ts":1,"kind":"qev","detail":"d"})", true},
      {R"( {"detail":"d", "kind":"qev", "ts":-3, "extra":[1]} )", true},
      {R"({"ts":1,"kind":"qev"})", false},
      {R"({"ts":"1","kind":"qev","detail":"d"})", false},
      {R"({"ts":1.5,"kind":"qev","detail":"d"})", false},
      {R"({"ts":9223372036854775808,"kind":"qev","detail":"d"})", false},
      {R"({"ts":1,"ts":2,"kind":"qev","detail":"d"})", false},
      {R"([1,"qev","d"])", false},
      {"plain text", false},
      {"", false},
      {"{\"ts\":1,\"kind\":\"qev\",\"detail\":\"\xC3\"}", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_audit_line(c.line).has_value(), c.reads) << c.line;
}

TEST(AuditLines, SkipsBadLinesAndKeepsTheRest) {
  std::string text =
      "{\"ts\":1,\"kind\":\"a\",\"detail\":\"x\"}\r\n"
      "not json\n"
      "\n"
      "{\"ts\":2,\"kind\":\"b\",\"detail\":\"\xff\"}\n"  // not UTF-8: only this line is lost
      "{\"ts\":3,\"kind\":\"c\",\"detail\":\"y\"}";      // no final line feed
  auto entries = parse_audit_lines(text);
  std::vector<AuditEntry> expected = {{1, "a", "x"}, {3, "c", "y"}};
  EXPECT_EQ(entries, expected);
}

// JSON escaping turns the line feed into two characters, so an entry can't be split when the file
// is read by lines.
TEST_F(AuditLogTest, DetailWithQuotesAndLineFeedsStaysOnOneLine) {
  append_audit_entry("consent", "said \"no\"\nto example.org");
  std::string text = read("audit.jsonl");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
  auto entries = read_audit_entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].detail, "said \"no\"\nto example.org");
}

// The repair has to happen on writing, since the reader drops a line that isn't valid UTF-8. The
// byte FF comes back as U+FFFD.
TEST_F(AuditLogTest, IllFormedTextIsRepairedNotLost) {
  append_audit_entry("qev", "bad \xff byte");
  auto entries = read_audit_entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].detail, "bad \xEF\xBF\xBD byte");
}

TEST(AuditEntriesToJsonl, CompactLinesInMemberOrder) {
  std::vector<AuditEntry> entries = {{7, "lists", "a"}, {8, "arko", "b"}};
  EXPECT_EQ(
      audit_entries_to_jsonl(entries),
      "{\"ts\":7,\"kind\":\"lists\",\"detail\":\"a\"}\n{\"ts\":8,\"kind\":\"arko\",\"detail\":\"b\"}\n");
  EXPECT_EQ(audit_entries_to_jsonl({}), "");
}

// Entries of a fixed line length, so that the file size is known exactly.
std::string padded_lines(std::size_t count, std::size_t line_bytes) {
  std::vector<AuditEntry> entries;
  for (std::size_t i = 0; i < count; ++i) {
    // Starting from 1000000000 keeps the time at ten digits, so the lines don't grow with the
    // index.
    AuditEntry e{1000000000 + static_cast<std::int64_t>(i), "sync", ""};
    // The bare size counts the line feed and is 44 bytes here, so a 256-byte line gets 212 letters
    // of detail. Since x needs no escaping, each letter adds one byte. line_bytes must not be
    // below the bare size, or the unsigned subtraction wraps.
    std::size_t bare = audit_entries_to_jsonl(std::span(&e, 1)).size();
    e.detail.assign(line_bytes - bare, 'x');
    entries.push_back(e);
  }
  return audit_entries_to_jsonl(entries);
}

TEST_F(AuditLogTest, RotatesOnlyAboveTheLimit) {
  constexpr std::size_t kLimit = 262'144;
  AuditEntry next{unix_now_seconds(), "qev", "0123456789"};
  // With a ten-digit time this is 53 bytes, the same as the real append below, whose kind and
  // detail are equal.
  std::size_t append_bytes = audit_entries_to_jsonl(std::span(&next, 1)).size();
  std::size_t before = kLimit - append_bytes;
  // Leaving out one whole line guarantees room for the filler. With 53 bytes to append, the file
  // must hold 262091: 1022 lines take 261632, and the filler takes the other 459, line feed
  // included.
  std::string lines = padded_lines(before / 256 - 1, 256);
  lines += std::string(before - lines.size() - 1, ' ') + "\n";  // an unreadable filler line
  write("audit.jsonl", lines);

  append_audit_entry("qev", "0123456789");
  EXPECT_EQ(std::filesystem::file_size(file("audit.jsonl")), kLimit);
  EXPECT_NE(read("audit.jsonl").find("      \n"), std::string::npos);  // not rewritten

  // The file sits exactly at the limit, so any further entry goes over it.
  append_audit_entry("qev", "over");
  EXPECT_EQ(read("audit.jsonl").find("      \n"), std::string::npos);  // rewritten: the bad line is gone
  EXPECT_EQ(read_audit_entries().back().detail, "over");
}

TEST_F(AuditLogTest, RotationKeepsTheNewestThousand) {
  // 1500 lines of 200 bytes make 300000 bytes, already above the limit of 262144, so the single
  // append rotates.
  write("audit.jsonl", padded_lines(1500, 200));
  append_audit_entry("qev", "newest");
  auto entries = read_audit_entries();
  ASSERT_EQ(entries.size(), 1000u);
  // Of 1501 entries the oldest 501 go, those with index 0 to 500, which leaves index 501 in front.
  EXPECT_EQ(entries.front().ts, 1000000000 + 501);
  EXPECT_EQ(entries.back().detail, "newest");
}

TEST_F(AuditLogTest, ConcurrentAppendsDuringRotationsLoseNoLine) {
  // Long entries keep the file above the limit, so every append rewrites it.
  write("audit.jsonl", padded_lines(900, 320));
  // The 900 padded entries and 80 new ones make 980, below the thousand that rotation keeps, so a
  // missing entry can only come from a race between appends.
  constexpr int kThreads = 8;
  constexpr int kPerThread = 10;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      // As i stays below 100, each detail is distinct and the set below counts every append once,
      // in whatever order the threads ran.
      for (int i = 0; i < kPerThread; ++i) append_audit_entry("qev", std::to_string(t * 100 + i));
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<std::string> appended;
  for (const auto& e : read_audit_entries())
    if (e.kind == "qev") appended.insert(e.detail);
  EXPECT_EQ(appended.size(), static_cast<std::size_t>(kThreads * kPerThread));
}

TEST_F(AuditLogTest, ClearDeletesTheFileAndIgnoresAMissingOne) {
  // There is no file yet, so this call must simply return.
  clear_audit_log();
  append_audit_entry("qev", "x");
  clear_audit_log();
  EXPECT_FALSE(std::filesystem::exists(file("audit.jsonl")));
  EXPECT_TRUE(read_audit_entries().empty());
}

}  // namespace
}  // namespace velmorin
