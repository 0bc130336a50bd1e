// Which navigations give way to a load the user started: the page's own, with
// or without a gesture, until the engine commits or fails the load or the
// user presses into the page; when the page took the load down, so that it
// starts again; and that a load with a body never starts again.

#include "platform/gtk/user_load_guard.h"

#include <gtest/gtest.h>

#include "platform/gtk/page_own_navigations.h"

namespace velmorin {
namespace {

using namespace std::chrono_literals;
using Verdict = UserLoadGuard::Verdict;

constexpr std::uint64_t kPressAtLoad = 7;
constexpr char kTyped[] = "https://typed.test/path";
constexpr char kOwn[] = "https://page.test/own";

TEST(UserLoadGuard, ThePagesNavigationsGiveWayUntilTheUsersLoadEnds) {
  struct Case {
    const char* name;
    const char* url;
    bool redirect;
    std::uint64_t latest_press;
    Verdict verdict;
  };
  const Case cases[] = {
      {"the page's own", kOwn, false, kPressAtLoad, Verdict::Refuse},
      {"the page's own to another site", "https://elsewhere.test/", false, kPressAtLoad, Verdict::Refuse},
      {"the load itself, as the engine writes it", "HTTPS://Typed.Test:443/path", false, kPressAtLoad,
       Verdict::Go},
      {"the load itself, with a fragment", "https://typed.test/path#top", false, kPressAtLoad, Verdict::Go},
      {"a server's redirect", "https://typed.test/moved", true, kPressAtLoad, Verdict::Go},
      {"after the user pressed into the page", kOwn, false, kPressAtLoad + 1, Verdict::Go},
  };
  for (const Case& c : cases) {
    UserLoadGuard guard;
    guard.begin(kTyped, kPressAtLoad, [] {});
    EXPECT_EQ(guard.decide(c.url, c.redirect, c.latest_press, false), c.verdict) << c.name;
  }
  UserLoadGuard guard;
  EXPECT_EQ(guard.decide(kOwn, false, 0, false), Verdict::Go) << "no load of the user's yet";
  guard.begin(kTyped, 0, [] {});
  guard.end();
  EXPECT_EQ(guard.decide(kOwn, false, 0, false), Verdict::Go) << "the load ended";
}

// A cancel before the load's response is the page's doing: the load is to
// start again (over no page), as often as the page would, up to a bound only
// the engine's own loops reach. After the response the engine ends the load
// itself (a 204, a download); any other failure ends it too; another load's
// failure changes nothing. The guard holds until the engine's own end, a
// cancel however long after the load began included.
TEST(UserLoadGuard, ACancelBeforeTheResponseIsThePagesAndTheLoadStartsAgain) {
  struct Case {
    const char* name;
    const char* failed_url;
    bool cancelled;
    bool responded;
    bool starts_again;
    bool still_holds;
  };
  const Case cases[] = {
      {"a cancel of the load", kTyped, true, false, true, true},
      {"a cancel of the load after its response", kTyped, true, true, false, false},
      {"a failure of the load", kTyped, false, false, false, false},
      {"a cancel of another load", "https://page.test/", true, false, false, true},
      {"a failure of another load", "https://page.test/", false, false, false, true},
  };
  for (const Case& c : cases) {
    UserLoadGuard guard;
    int starts = 0;
    guard.begin(kTyped, kPressAtLoad, [&] { ++starts; });
    ASSERT_EQ(guard.decide(kTyped, false, kPressAtLoad, false), Verdict::Go);
    if (c.responded) guard.responded(kTyped);
    const bool taken_down = guard.failed(c.failed_url, c.cancelled);
    EXPECT_EQ(taken_down, c.starts_again) << c.name;
    if (taken_down) guard.start_again();
    EXPECT_EQ(starts, c.starts_again ? 1 : 0) << c.name;
    EXPECT_EQ(guard.holds(), c.still_holds) << c.name;
    EXPECT_EQ(guard.decide(kOwn, false, kPressAtLoad, false) == Verdict::Refuse, c.still_holds) << c.name;
  }

  UserLoadGuard guard;
  int starts = 0;
  guard.begin(kTyped, 0, [&] { ++starts; });
  for (int i = 0; i < 2 * UserLoadGuard::kMostStartsAgain; ++i) {
    guard.decide(kTyped, false, 0, false);
    if (guard.failed(kTyped, true)) guard.start_again();
  }
  EXPECT_EQ(starts, UserLoadGuard::kMostStartsAgain) << "the engine's own loop ends";
  EXPECT_FALSE(guard.holds());
  // A response before the load started again was the attempt's before.
  guard.begin(kTyped, 0, [&] { ++starts; });
  guard.responded(kTyped);
  guard.start_again();
  EXPECT_TRUE(guard.failed(kTyped, true)) << "the new attempt's cancel is the page's";
}

// The browser never sends a form twice: a load whose request carries a body
// (a form, or one the engine sends again as the user reloads its answer)
// never starts again, however it ends; nor does any load because a
// navigation was refused, which may well be a frame's.
TEST(UserLoadGuard, ALoadWithABodyNeverStartsAgain) {
  struct Case {
    const char* name;
    bool carries_body;
    bool starts_again;
  };
  const Case cases[] = {{"a load without a body", false, true}, {"a load with a body", true, false}};
  for (const Case& c : cases) {
    UserLoadGuard guard;
    int starts = 0;
    guard.begin(kTyped, kPressAtLoad, [&] { ++starts; });
    ASSERT_EQ(guard.decide(kTyped, false, kPressAtLoad, c.carries_body), Verdict::Go);
    EXPECT_EQ(guard.decide(kOwn, false, kPressAtLoad, false), Verdict::Refuse) << c.name;
    EXPECT_EQ(starts, 0) << c.name << ": a refused navigation started it again";
    EXPECT_EQ(guard.failed(kTyped, true), c.starts_again) << c.name << ", cancelled";
    guard.begin(kTyped, kPressAtLoad, [&] { ++starts; });
    guard.decide(kTyped, false, kPressAtLoad, c.carries_body);
    EXPECT_EQ(guard.vanished(true), c.starts_again) << c.name << ", vanished";
    EXPECT_EQ(guard.holds(), c.starts_again) << c.name;
  }
}

// A load that vanished without a word: dropped by the page process that kept
// it, or given up as slow before the engine ever asked about it, the page
// took it down. One the engine took, and whose page process only starts
// slowly, still waits, holding the page's navigations back.
TEST(UserLoadGuard, AVanishedLoadStartsAgainUnlessOnlySlow) {
  struct Case {
    const char* name;
    bool asked;
    bool asked_by_page_process;
    bool starts_again;
  };
  const Case cases[] = {
      {"kept by the page process, never asked", false, true, true},
      {"kept by the page process, asked", true, true, true},
      {"given up, never asked", false, false, true},
      {"given up, asked: only slow", true, false, false},
  };
  for (const Case& c : cases) {
    UserLoadGuard guard;
    guard.begin(kTyped, kPressAtLoad, [] {});
    if (c.asked) guard.decide(kTyped, false, kPressAtLoad, false);
    EXPECT_EQ(guard.vanished(c.asked_by_page_process), c.starts_again) << c.name;
    EXPECT_TRUE(guard.holds()) << c.name;
  }
  UserLoadGuard guard;
  EXPECT_FALSE(guard.vanished(true)) << "no load of the user's";
}

// A load the shell replaced before the engine asked about it (a new tab's
// blank first document as its address goes in) is no navigation of the
// page's: the engine's question on it is told apart before anything is
// refused, once.
TEST(UserLoadGuard, ALoadTheShellReplacedUnaskedIsNotThePages) {
  UserLoadGuard guard;
  guard.begin("about:blank", kPressAtLoad, [] {});
  guard.begin(kTyped, kPressAtLoad, [] {});
  EXPECT_EQ(guard.decide("about:blank", false, kPressAtLoad, false), Verdict::ShellsReplaced);
  EXPECT_EQ(guard.decide(kTyped, false, kPressAtLoad, false), Verdict::Go) << "the load itself";
  EXPECT_EQ(guard.decide("about:blank", false, kPressAtLoad, false), Verdict::Refuse)
      << "asked about once; again it is the page's";
  EXPECT_EQ(guard.decide(kOwn, false, kPressAtLoad, false), Verdict::Refuse) << "never the shell's";

  // One the engine had asked about before it was replaced is the page's, should it come again.
  guard.begin("https://typed.test/next", kPressAtLoad, [] {});
  EXPECT_EQ(guard.decide(kTyped, false, kPressAtLoad, false), Verdict::Refuse);

  // The same address loaded anew (a shell page written again): the question is the new load's.
  guard.begin("about:blank", kPressAtLoad, [] {});
  guard.begin("about:blank", kPressAtLoad, [] {});
  guard.end();
  EXPECT_EQ(guard.decide("about:blank", false, kPressAtLoad, false), Verdict::Go);
  // Once the user's load ended, one replaced before it is long gone.
  guard.begin("about:blank", kPressAtLoad, [] {});
  guard.begin(kTyped, kPressAtLoad, [] {});
  guard.end();
  EXPECT_EQ(guard.decide("about:blank", false, kPressAtLoad, false), Verdict::Go);
}

// A page navigates by itself while its main frame's own load is under way,
// or for a moment after it began one, until the user presses into it.
TEST(PageOwnNavigations, APageNavigatesByItselfUntilTheUserPressesIntoIt) {
  const PageOwnNavigations::Clock::time_point start{100s};
  struct Case {
    const char* name;
    bool ended;
    PageOwnNavigations::Clock::duration after;
    std::uint64_t latest_press;
    bool navigating;
  };
  const Case cases[] = {
      {"its load under way", false, 1h, kPressAtLoad, true},
      {"its load ended a moment ago", true, 1s, kPressAtLoad, true},
      {"its load ended long ago", true, PageOwnNavigations::kRecently + 1ms, kPressAtLoad, false},
      {"the user pressed into it since", false, 1s, kPressAtLoad + 1, false},
  };
  for (const Case& c : cases) {
    PageOwnNavigations page;
    EXPECT_FALSE(page.navigating(start, kPressAtLoad)) << "nothing started yet";
    page.started(start, kPressAtLoad);
    if (c.ended) page.ended();
    EXPECT_EQ(page.navigating(start + c.after, c.latest_press), c.navigating) << c.name;
    page.forget();
    EXPECT_FALSE(page.navigating(start + c.after, c.latest_press)) << c.name << ": the page is gone";
  }
}

}  // namespace
}  // namespace velmorin
