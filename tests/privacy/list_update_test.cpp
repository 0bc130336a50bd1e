/*
 * Runs list updates against a loopback server and a temporary profile folder, both made anew for
 * each test of the fixture. An update fetches a list, parses it, refuses it when it holds too few
 * entries and otherwise replaces files in the profile; it reports one line per list and a flag for
 * success. The tests compare those lines with what is then on disk. Starting an update in the
 * background goes through the same work, but only when files are due and no other update is
 * running, and a lock file keeps two updates of one profile apart.
 */
#include "privacy/list_update.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "base/files.h"
#include "privacy/ad_hiding.h"
#include "privacy/filter_list.h"
#include "privacy/hiding_map.h"
#include "privacy/list_fetch.h"
#include "privacy/list_files.h"
#include "privacy/list_lock.h"
#include "profile/audit_log.h"
#include "test_support/loopback_http_server.h"
#include "test_support/scoped_env.h"
#include "test_support/temp_dir.h"

namespace velmorin {
namespace {

using std::chrono::seconds;
using Clock = std::chrono::system_clock;

// Sets a file's age by hand, so no test has to wait for one. timespec wants whole seconds and the
// remaining nanoseconds apart, hence the split; access and modification time get the same value.
// The function returns void because ASSERT_EQ leaves by a plain return, which ends this helper but
// not the test that called it.
void set_mtime(const std::filesystem::path& path, Clock::time_point when) {
  auto since_epoch = when.time_since_epoch();
  auto secs = std::chrono::duration_cast<seconds>(since_epoch);
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - secs);
  timespec times[2] = {{secs.count(), nanos.count()}, {secs.count(), nanos.count()}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A filter list with `hosts` host rules and hiding rules for `sites` domains.
std::string make_list(int hosts, int sites, std::string_view prefix) {
  // Line ends are mixed on purpose, CRLF for hosts and LF for sites. The last line holds the byte
  // 0xff, which is not valid UTF-8; with `sites` of 1 or more it adds a second selector to
  // site0.example but no new domain, so the counts stay as asked.
  std::string text = "[Adblock Plus 2.0]\n! Title: test list\r\n";
  for (int i = 0; i < hosts; ++i) text += "||" + std::string(prefix) + std::to_string(i) + ".example^\r\n";
  for (int i = 0; i < sites; ++i) text += "site" + std::to_string(i) + ".example##.ad\n";
  text += "site0.example##.bad\xff-name\n";
  return text;
}

class ListUpdate : public ::testing::Test {
 protected:
  // lists.test is only the name shown in the report lines; the requests themselves go to the
  // loopback server.
  ListSources sources() const {
    return {"lists.test", server.url("/easylist/easyprivacy.txt"), server.url("/easylist/easylist.txt")};
  }
  std::filesystem::path file(std::string_view name) const { return dir.path() / name; }
  void write(std::string_view name, std::string_view text) {
    ASSERT_TRUE(write_file_atomically(file(name), text));
  }

  TempDir dir;
  LoopbackHttpServer server;
};

TEST_F(ListUpdate, DueByModificationTime) {
  auto now = Clock::now();
  EXPECT_TRUE(blocker_lists_due(dir.path(), true, false, now));  // missing
  EXPECT_FALSE(blocker_lists_due(dir.path(), false, false, now));
  // The times are set by hand because `now` was taken before these writes: left alone, the files
  // would lie slightly in the future, which counts as due.
  for (auto name : {kTrackerListFile, kAdListFile, kAdHidingFile}) {
    write(name, "x");
    set_mtime(file(name), now);
  }

  const std::pair<Clock::duration, bool> ages[] = {
      {seconds(0), false},
      {kListMaxAge, false},  // exactly seven days: not yet
      {kListMaxAge + seconds(1), true},
      {-seconds(5), true},  // in the future
  };
  for (const auto& [age, due] : ages) {
    // The age is subtracted, so the row with minus five seconds puts the file five seconds after
    // `now`.
    set_mtime(file(kTrackerListFile), now - age);
    EXPECT_EQ(blocker_lists_due(dir.path(), true, false, now), due);
    EXPECT_FALSE(blocker_lists_due(dir.path(), false, true, now));  // the tracker file is not looked at
  }

  // With the tracker file fresh again, an old hiding file alone makes the ad side due and leaves
  // the tracker side alone.
  set_mtime(file(kTrackerListFile), now);
  set_mtime(file(kAdHidingFile), now - kListMaxAge - seconds(1));
  EXPECT_TRUE(blocker_lists_due(dir.path(), false, true, now));
  EXPECT_FALSE(blocker_lists_due(dir.path(), true, false, now));
  set_mtime(file(kAdHidingFile), now);
  std::filesystem::remove(file(kAdListFile));
  EXPECT_TRUE(blocker_lists_due(dir.path(), true, true, now));
}

TEST_F(ListUpdate, WritesBothListsAndTheHidingRules) {
  server.set_answer("/easylist/easyprivacy.txt", {200, make_list(120, 0, "t")});
  server.set_answer("/easylist/easylist.txt", {200, make_list(150, 101, "a")});
  // The folder new-profile does not exist yet, so the update has to create it.
  auto update = update_blocker_lists(dir.path() / "new-profile", true, true, sources());
  ASSERT_EQ(update.lines.size(), 2u);
  EXPECT_EQ(update.lines[0], "Updated the tracker list from lists.test (EasyPrivacy): 120 domains");
  EXPECT_EQ(update.lines[1],
            "Updated the ad list from lists.test (EasyList): 150 domains, hiding rules for 101 sites");
  EXPECT_TRUE(update.updated);

  auto trackers = read_file(dir.path() / "new-profile" / kTrackerListFile);
  ASSERT_TRUE(trackers);
  // '.' (0x2e) sorts before '0' (0x30), so t1.example comes before t10.example, and t10.example
  // before t2.example.
  EXPECT_TRUE(trackers->starts_with("t0.example\nt1.example\nt10.example\n"));  // byte order
  EXPECT_TRUE(trackers->ends_with("t99.example"));                              // no final LF
  auto hiding_text = read_file(dir.path() / "new-profile" / kAdHidingFile);
  ASSERT_TRUE(hiding_text);
  auto hiding = parse_hiding_map_json(*hiding_text);
  ASSERT_TRUE(hiding);
  EXPECT_EQ(hiding->size(), 101u);
  // The selector with bad UTF-8 is written with the replacement character.
  EXPECT_EQ(hiding->at("site0.example"), (std::vector<std::string>{".ad", ".bad\xef\xbf\xbd-name"}));
  // No temporary files are left behind.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "new-profile"))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
}

TEST_F(ListUpdate, ListThatLooksWrongKeepsThePreviousFiles) {
  write(kTrackerListFile, "old.tracker");
  write(kAdListFile, "old.ad");
  write(kAdHidingFile, "{}");
  // One short of the 100 domains a list needs; the tests below pass with exactly 100.
  server.set_answer("/easylist/easyprivacy.txt", {200, make_list(99, 0, "t")});
  // The error page is parsed like any other text and refused because it yields no domains, not
  // because of its status.
  server.set_answer("/easylist/easylist.txt", {404, "<html>Not Found</html>"});
  auto update = update_blocker_lists(dir.path(), true, true, sources());
  ASSERT_EQ(update.lines.size(), 2u);
  EXPECT_EQ(update.lines[0],
            "Couldn't update the tracker list from lists.test: the list looked wrong (99 domains); kept the "
            "previous one");
  EXPECT_EQ(update.lines[1],
            "Couldn't update the ad list from lists.test: the list looked wrong (0 domains, 0 sites); kept "
            "the previous one");
  EXPECT_FALSE(update.updated);
  EXPECT_EQ(read_file(file(kTrackerListFile)).value_or(""), "old.tracker");
  EXPECT_EQ(read_file(file(kAdListFile)).value_or(""), "old.ad");
  EXPECT_EQ(read_file(file(kAdHidingFile)).value_or(""), "{}");

  // Enough hosts but too few hiding-rule sites is still wrong.
  server.set_answer("/easylist/easylist.txt", {200, make_list(100, 99, "a")});
  update = update_blocker_lists(dir.path(), false, true, sources());
  ASSERT_EQ(update.lines.size(), 1u);
  EXPECT_EQ(update.lines[0],
            "Couldn't update the ad list from lists.test: the list looked wrong (100 domains, 99 sites); "
            "kept the previous one");
  EXPECT_EQ(read_file(file(kAdListFile)).value_or(""), "old.ad");
}

TEST_F(ListUpdate, OnlyTheEnabledListsAreFetched) {
  server.set_answer("/easylist/easyprivacy.txt", {200, make_list(100, 0, "t")});
  auto update = update_blocker_lists(dir.path(), true, false, sources());
  ASSERT_EQ(update.lines.size(), 1u);
  EXPECT_TRUE(update.updated);
  // Counts requests as well as files: a list that is switched off must not even be downloaded.
  EXPECT_EQ(server.request_count("/easylist/easylist.txt"), 0);
  EXPECT_FALSE(std::filesystem::exists(file(kAdListFile)));
  EXPECT_FALSE(std::filesystem::exists(file(kAdHidingFile)));
  EXPECT_TRUE(update_blocker_lists(dir.path(), false, false, sources()).lines.empty());
}

TEST_F(ListUpdate, DownloadFailureNamesTheError) {
  ListSources unreachable = sources();
  // A port nothing listens on: bind one, read its number, close it.
  {
    LoopbackHttpServer closed;
    unreachable.tracker_list_url = closed.url("/easylist/easyprivacy.txt");
  }
  // Only the tracker address was replaced, and only that list is asked for, so the ad list plays
  // no part in the result.
  auto update = update_blocker_lists(dir.path(), true, false, unreachable);
  ASSERT_EQ(update.lines.size(), 1u);
  EXPECT_TRUE(
      update.lines[0].starts_with("Couldn't update the tracker list from lists.test: Couldn't connect"))
      << update.lines[0];
  EXPECT_FALSE(update.updated);
}

TEST_F(ListUpdate, AdListStaysNewWhenTheHidingFileFails) {
  // Exactly 100 domains and 100 sites are enough, so the list passes the size check and the
  // failure can only come from writing.
  server.set_answer("/easylist/easylist.txt", {200, make_list(100, 100, "a")});
  std::filesystem::create_directory(file(kAdHidingFile));  // a folder cannot be replaced by a file
  // The hosts are written before the hiding rules, and a failure at the second step does not undo
  // the first. The new hosts stay on disk while the report line and the flag both tell of a
  // failure.
  auto update = update_blocker_lists(dir.path(), false, true, sources());
  ASSERT_EQ(update.lines.size(), 1u);
  EXPECT_TRUE(update.lines[0].starts_with("Couldn't update the ad list from lists.test: cannot replace"))
      << update.lines[0];
  EXPECT_FALSE(update.updated);
  EXPECT_TRUE(read_file(file(kAdListFile)).value_or("").starts_with("a0.example\n"));
}

TEST_F(ListUpdate, FetchKeepsToItsLimits) {
  server.set_answer("/big", {200, std::string(2048, 'x')});
  server.set_answer("/missing", {404, "gone\xff"});
  EXPECT_EQ(fetch_list_text(server.url("/big")).value_or(""), std::string(2048, 'x'));
  // The same 2048 bytes that passed under the default limits now meet a cap of 1024.
  auto too_big = fetch_list_text(server.url("/big"), {.total_timeout = seconds(60), .max_body_bytes = 1024});
  ASSERT_FALSE(too_big);
  EXPECT_EQ(too_big.error().message, "the list is larger than 1024 bytes");
  // The status is not examined; bad UTF-8 is replaced.
  EXPECT_EQ(fetch_list_text(server.url("/missing")).value_or(""), "gone\xef\xbf\xbd");

  // With the gate closed the answer never comes, so the total timeout of one second has to end the
  // fetch. Opening it afterwards lets the server thread, which is still waiting inside that
  // answer, move on.
  server.close_gate();
  auto slow = fetch_list_text(server.url("/big"), {.total_timeout = seconds(1), .max_body_bytes = 4096});
  server.open_gate();
  ASSERT_FALSE(slow);
  EXPECT_TRUE(slow.error().message.starts_with("Timeout was reached")) << slow.error().message;
}

TEST_F(ListUpdate, WriteTextFileCreatesTheFolder) {
  ASSERT_TRUE(write_text_file(dir.path() / "a" / "b" / "f.txt", "x"));
  EXPECT_EQ(read_file(dir.path() / "a" / "b" / "f.txt").value_or(""), "x");
  EXPECT_FALSE(write_text_file(dir.path() / "a", "x"));  // a folder stands there
}

TEST_F(ListUpdate, OneUpdateAtATime) {
  server.set_answer("/easylist/easyprivacy.txt", {200, make_list(100, 0, "t")});
  // Closed before the first start, so that update is certain to be still waiting when the second
  // start is tried. Without the gate it could finish first, and the second start would be refused
  // for having nothing due instead.
  server.close_gate();

  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<BlockerListUpdate> posted;
  // Called from the update's thread while the test waits, so the mutex guards the vector. It
  // refers to locals of this test, which therefore waits for the post before it goes on.
  auto post = [&](BlockerListUpdate update) {
    std::lock_guard lock(mutex);
    posted.push_back(std::move(update));
    arrived.notify_all();
  };
  ListUpdateSettings trackers_only{.block_trackers = true, .block_ads = false, .tracker_list_updates = true};
  ASSERT_TRUE(start_blocker_list_update(trackers_only, dir.path(), sources(), post));
  ASSERT_TRUE(server.wait_for_request("/easylist/easyprivacy.txt"));
  EXPECT_TRUE(blocker_list_update_running());
  // The first one is still waiting for its answer: a second start does nothing.
  EXPECT_FALSE(start_blocker_list_update(trackers_only, dir.path(), sources(), post));
  server.open_gate();

  {
    std::unique_lock lock(mutex);
    // The predicate covers a post that arrives before the wait begins, as well as wake-ups without
    // one.
    ASSERT_TRUE(arrived.wait_for(lock, seconds(20), [&] { return !posted.empty(); }));
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_TRUE(posted[0].updated);
  }
  // Checked as soon as the result has arrived, so the running flag has to be cleared before `post`
  // is called; clearing it afterwards would make this line fail now and then.
  EXPECT_FALSE(blocker_list_update_running());
  EXPECT_EQ(server.request_count("/easylist/easyprivacy.txt"), 1);
  // The list is fresh now: nothing is due.
  EXPECT_FALSE(start_blocker_list_update(trackers_only, dir.path(), sources(), post));
}

TEST_F(ListUpdate, AnotherProcessUpdatingTheSameProfileHoldsTheUpdateBack) {
  server.set_answer("/easylist/easyprivacy.txt", {200, make_list(100, 0, "t")});
  // A lock taken through an open file of its own conflicts exactly as one
  // taken by another process does.
  const std::string lock_path = (dir.path() / kListLockFile).string();
  const int other = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(other, 0);
  // The lock belongs to this open file, so closing the descriptor further down is what releases
  // it.
  ASSERT_EQ(::flock(other, LOCK_EX), 0);

  BlockerListUpdate result;
  // Runs on a thread of its own because the update blocks until the lock is free, and it is this
  // test that frees it.
  std::thread updater([&] { result = update_blocker_lists(dir.path(), true, false, sources()); });
  // A pass takes the full two seconds: the request must not arrive in that time, so the lock is
  // taken before the download and not just before writing.
  EXPECT_FALSE(server.wait_for_request("/easylist/easyprivacy.txt", seconds(2)))
      << "the update went ahead while another holder had the lists";
  ::close(other);
  EXPECT_TRUE(server.wait_for_request("/easylist/easyprivacy.txt", seconds(20)));
  // `result` is written by the other thread, so it may be read only after the join.
  updater.join();
  EXPECT_TRUE(result.updated);
  // The lock is given back: a second update of the same profile gets it.
  const ListUpdateLock again(dir.path());
  EXPECT_TRUE(again.held());
}

TEST_F(ListUpdate, StartNeedsBlockingAndUpdatesOn) {
  auto never = [](BlockerListUpdate) { FAIL() << "no update may run"; };
  // The three flags are block_trackers, block_ads and tracker_list_updates. The first call has
  // updates on but nothing to block, the second blocks both but has updates off; either is enough
  // to refuse the start, even though the files are missing and so would be due.
  EXPECT_FALSE(start_blocker_list_update({false, false, true}, dir.path(), sources(), never));
  EXPECT_FALSE(start_blocker_list_update({true, true, false}, dir.path(), sources(), never));
  EXPECT_FALSE(blocker_list_update_running());
}

TEST(RecordBlockerListUpdate, EveryLineIsAListsEntry) {
  TempDir dir;
  // Points the log at an empty folder, so exactly the two entries written here can be expected
  // back.
  ScopedEnv local_app_data("LOCALAPPDATA", dir.path().c_str());
  record_blocker_list_update({{"Updated the tracker list", "Couldn't update the ad list"}, true});
  auto entries = read_audit_entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].kind, "lists");
  EXPECT_EQ(entries[0].detail, "Updated the tracker list");
  EXPECT_EQ(entries[1].kind, "lists");
  EXPECT_EQ(entries[1].detail, "Couldn't update the ad list");
}

}  // namespace
}  // namespace velmorin
