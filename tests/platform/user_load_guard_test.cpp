// Which navigations give way to a load the user started: the page's own, with
// or without a gesture, until the load ends or the user presses into the page;
// and when the load starts again after the page's navigation took it down.

#include "platform/gtk/user_load_guard.h"

#include <gtest/gtest.h>

#include <chrono>

namespace velmorin {
namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t kPressAtLoad = 7;
const UserLoadGuard::Clock::time_point kNow{100s};
constexpr auto kWithin = 4s;

TEST(UserLoadGuard, ThePagesNavigationsGiveWayUntilTheUsersLoadEnds) {
  struct Case {
    const char* name;
    const char* url;
    bool redirect;
    std::uint64_t latest_press;
    bool refused;
  };
  const Case cases[] = {
      {"the page's own", "https://page.test/own", false, kPressAtLoad, true},
      {"the page's own to another site", "https://elsewhere.test/", false, kPressAtLoad, true},
      {"the load itself, as the engine writes it", "HTTPS://Typed.Test:443/path", false, kPressAtLoad, false},
      {"the load itself, with a fragment", "https://typed.test/path#top", false, kPressAtLoad, false},
      {"a server's redirect", "https://typed.test/moved", true, kPressAtLoad, false},
      {"after the user pressed into the page", "https://page.test/own", false, kPressAtLoad + 1, false},
  };
  for (const Case& c : cases) {
    UserLoadGuard guard;
    guard.begin("https://typed.test/path", kPressAtLoad, [] {});
    EXPECT_EQ(guard.refuses(c.url, c.redirect, c.latest_press, kNow), c.refused) << c.name;
  }
}

// A failure other than a cancel ends the load; a cancel may be the page's
// navigation's, which the engine asks about right behind it, but a cancel
// long past was a page's window.stop(). Another load's failure changes nothing.
TEST(UserLoadGuard, AFailureEndsTheLoadButACancelOnlyWhenLongPast) {
  const char* own = "https://page.test/own";
  struct Case {
    const char* name;
    const char* failed_url;
    bool cancelled;
    UserLoadGuard::Clock::time_point asked;
    bool refused;
  };
  const Case cases[] = {
      {"a failure of the load", "https://typed.test/path", false, kNow, false},
      {"a cancel of the load, asked right behind it", "https://typed.test/path", true, kNow + 1ms, true},
      {"a cancel of the load, asked well after", "https://typed.test/path", true, kNow + kWithin + 1ms,
       false},
      {"a failure of another load", "https://page.test/", false, kNow, true},
  };
  for (const Case& c : cases) {
    UserLoadGuard guard;
    guard.begin("https://typed.test/path", kPressAtLoad, [] {});
    guard.failed(c.failed_url, c.cancelled, kNow, kWithin);
    EXPECT_EQ(guard.refuses(own, false, kPressAtLoad, c.asked), c.refused) << c.name;
    // A cancelled attempt whose load the engine is on again (started anew)
    // was no window.stop(): the load still waits, however long after.
    if (c.cancelled) {
      EXPECT_TRUE(guard.refuses(own, false, kPressAtLoad, c.asked, "https://typed.test/path")) << c.name;
    }
    EXPECT_EQ(guard.was_cancelled(), c.cancelled) << c.name;
  }
  UserLoadGuard guard;
  EXPECT_FALSE(guard.refuses(own, false, 0, kNow)) << "no load of the user's yet";
  guard.begin("https://typed.test/", 0, [] {});
  guard.end();
  EXPECT_FALSE(guard.refuses(own, false, 0, kNow)) << "the load ended";
  guard.begin("https://typed.test/again", 0, [] {});
  EXPECT_TRUE(guard.refuses(own, false, 0, kNow)) << "a new load of the user's";
}

// A load the shell replaced before the engine asked about it (a new tab's
// blank first document as its address goes in) is no navigation of the
// page's: the engine's question on it is told apart, once.
TEST(UserLoadGuard, ALoadTheShellReplacedUnaskedIsNotThePages) {
  UserLoadGuard guard;
  guard.begin("about:blank", kPressAtLoad, [] {});
  guard.begin("https://typed.test/path", kPressAtLoad, [] {});
  EXPECT_FALSE(guard.asks_about_replaced_load("https://typed.test/path")) << "the load itself";
  EXPECT_TRUE(guard.asks_about_replaced_load("about:blank"));
  EXPECT_FALSE(guard.asks_about_replaced_load("about:blank")) << "asked about once; again it is the page's";
  EXPECT_TRUE(guard.refuses("about:blank", false, kPressAtLoad, kNow));
  EXPECT_FALSE(guard.asks_about_replaced_load("https://page.test/own")) << "never the shell's";

  // One the engine had asked about before it was replaced is the page's, should it come again.
  guard.begin("https://typed.test/next", kPressAtLoad, [] {});
  EXPECT_FALSE(guard.asks_about_replaced_load("https://typed.test/path"));

  // The same address loaded anew (a shell page written again): the question is the new load's.
  guard.begin("about:blank", kPressAtLoad, [] {});
  guard.begin("about:blank", kPressAtLoad, [] {});
  guard.end();
  EXPECT_FALSE(guard.asks_about_replaced_load("about:blank"));
  // Once the user's load ended, one replaced before it is long gone.
  guard.begin("about:blank", kPressAtLoad, [] {});
  guard.begin("https://typed.test/path", kPressAtLoad, [] {});
  guard.end();
  EXPECT_FALSE(guard.asks_about_replaced_load("about:blank"));
}

// A page navigating without end cannot keep the load starting again; a new
// load of the user's may start again as often, and one that ended not at all.
TEST(UserLoadGuard, TheLoadStartsAgainAFewTimesAtMost) {
  UserLoadGuard guard;
  int starts = 0;
  guard.start_again();
  EXPECT_EQ(starts, 0) << "no load of the user's yet";
  guard.begin("https://typed.test/", 0, [&] { ++starts; });
  guard.failed("https://typed.test/", true, kNow, kWithin);
  guard.start_again();
  EXPECT_FALSE(guard.was_cancelled()) << "started again, the load is under way";
  for (int i = 0; i < 2 * UserLoadGuard::kMostStartsAgain; ++i) guard.start_again();
  EXPECT_EQ(starts, UserLoadGuard::kMostStartsAgain);
  guard.begin("https://typed.test/again", 0, [&] { ++starts; });
  guard.start_again();
  EXPECT_EQ(starts, UserLoadGuard::kMostStartsAgain + 1) << "a new load starts again too";
  guard.end();
  guard.start_again();
  EXPECT_EQ(starts, UserLoadGuard::kMostStartsAgain + 1) << "the load ended";
}

}  // namespace
}  // namespace velmorin
