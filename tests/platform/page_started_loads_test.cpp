#include "platform/gtk/page_started_loads.h"

#include <gtest/gtest.h>

#include <string>

namespace velmorin {
namespace {

void frames_decide(PageStartedLoads& loads, std::size_t count, const std::string& url = "https://ads.test/") {
  for (std::size_t i = 0; i < count; ++i) loads.decided(url + std::to_string(i), true);
}

// The commit takes the verdict of its own load, whatever frames decided
// before or after it started; a redirect keeps the verdict of the load it
// ends.
TEST(PageStartedLoads, TheCommitTakesTheVerdictOfItsOwnLoad) {
  struct Row {
    const char* what;
    void (*decide)(PageStartedLoads&);
    const char* committed;
    bool without_user_action;
  };
  const Row rows[] = {
      {"a timer's load", [](PageStartedLoads& loads) { loads.decided("https://a.test/next", true); },
       "https://a.test/next", true},
      {"a click's load", [](PageStartedLoads& loads) { loads.decided("https://a.test/next", false); },
       "https://a.test/next", false},
      {"frames decided after the main frame",
       [](PageStartedLoads& loads) {
         loads.decided("https://a.test/next", true);
         frames_decide(loads, 5);
       },
       "https://a.test/next", true},
      {"the same address decided again with a click",
       [](PageStartedLoads& loads) {
         loads.decided("https://a.test/next", true);
         loads.decided("https://a.test/next", false);
       },
       "https://a.test/next", false},
      {"a timer's load sent on by its server",
       [](PageStartedLoads& loads) {
         loads.decided("https://a.test/go", true);
         loads.redirected("https://a.test/go", "https://b.test/landing");
       },
       "https://b.test/landing", true},
      {"the shell's load sent on by its server",
       [](PageStartedLoads& loads) {
         loads.decided("https://b.test/landing", true);
         loads.decided("https://a.test/typed", false);
         loads.redirected("https://a.test/typed", "https://b.test/landing");
       },
       "https://b.test/landing", false},
      {"a fragment the request never carries",
       [](PageStartedLoads& loads) { loads.decided("https://a.test/next#top", true); }, "https://a.test/next",
       true},
      {"nothing decided on the address",
       [](PageStartedLoads& loads) { loads.decided("https://a.test/x", true); }, "https://a.test/y", false},
      // The main frame's load, once started, keeps its verdict however many
      // frames navigate while it is on its way.
      {"a timer's load, started, then frames past any count",
       [](PageStartedLoads& loads) {
         loads.decided("https://a.test/hop", true);
         loads.started("https://a.test/hop");
         frames_decide(loads, 2 * PageStartedLoads::kMostWaiting);
       },
       "https://a.test/hop", true},
      {"frames decided before the timer's load and after its start",
       [](PageStartedLoads& loads) {
         frames_decide(loads, 40);
         loads.decided("https://a.test/hop", true);
         frames_decide(loads, 40, "https://ads.test/later/");
         loads.started("https://a.test/hop");
         frames_decide(loads, 40, "https://ads.test/last/");
       },
       "https://a.test/hop", true},
      // The engine names no frame: a frame that loads the address of the
      // link the user clicked decides on it without a gesture too. The
      // user's decision wins: a page the user left by a click is never
      // passed over.
      {"a frame loading the clicked link's address before and after the start",
       [](PageStartedLoads& loads) {
         loads.decided("https://a.test/b", true);
         loads.decided("https://a.test/b", false);
         loads.decided("https://a.test/b", true);
         loads.started("https://a.test/b");
         loads.decided("https://a.test/b", true);
       },
       "https://a.test/b", false},
      {"a frame loading the clicked link's address only after the start",
       [](PageStartedLoads& loads) {
         loads.decided("https://a.test/b", false);
         loads.started("https://a.test/b");
         for (int i = 0; i < 40; ++i) loads.decided("https://a.test/b", true);
       },
       "https://a.test/b", false},
      {"a sign-in form posted with a click and sent on, frames meanwhile",
       [](PageStartedLoads& loads) {
         loads.decided("https://a.test/login", false);
         loads.started("https://a.test/login");
         frames_decide(loads, 40);
         loads.decided("https://a.test/home", true);
         loads.redirected("https://a.test/login", "https://a.test/home");
       },
       "https://a.test/home", false},
      {"a timer's load sent on, a frame's decision on where it lands",
       [](PageStartedLoads& loads) {
         loads.decided("https://a.test/go", true);
         loads.started("https://a.test/go");
         loads.decided("https://b.test/landing", false);
         loads.redirected("https://a.test/go", "https://b.test/landing");
       },
       "https://b.test/landing", true},
      {"the main frame's second load of its own, the first stopped by it",
       [](PageStartedLoads& loads) {
         loads.decided("https://a.test/first", false);
         loads.started("https://a.test/first");
         loads.decided("https://a.test/second", true);
         loads.failed("https://a.test/first");
         loads.started("https://a.test/second");
       },
       "https://a.test/second", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    PageStartedLoads loads;
    row.decide(loads);
    EXPECT_EQ(loads.committed(row.committed), row.without_user_action);
  }
}

TEST(PageStartedLoads, DecisionsEndWithTheCommitOrTheLoadsFailure) {
  PageStartedLoads loads;
  loads.decided("https://a.test/next", true);
  EXPECT_TRUE(loads.committed("https://a.test/next"));
  EXPECT_FALSE(loads.committed("https://a.test/next")) << "a later commit took an older load's verdict";

  loads.decided("https://a.test/next", true);
  loads.started("https://a.test/next");
  EXPECT_TRUE(loads.committed("https://a.test/next"));
  EXPECT_FALSE(loads.committed("https://a.test/next")) << "a started load outlived its commit";

  // A load that failed leaves no verdict for a later document of its address.
  loads.decided("https://a.test/next", true);
  loads.started("https://a.test/next");
  loads.failed("https://a.test/next#part");
  EXPECT_FALSE(loads.committed("https://a.test/next"));

  // The failure of another address (the document on screen, superseded)
  // leaves the main frame's load under way alone.
  loads.decided("https://a.test/next", true);
  loads.started("https://a.test/next");
  loads.failed("https://a.test/showing");
  EXPECT_TRUE(loads.committed("https://a.test/next"));
}

// A page floods its frames' navigations before the main frame's load
// starts: what the user decided stays; what the page alone decided may go,
// and its load then counts as the user's.
TEST(PageStartedLoads, AFloodOfDecisionsDropsThePagesOwnFirst) {
  PageStartedLoads loads;
  loads.decided("https://a.test/clicked", false);
  frames_decide(loads, PageStartedLoads::kMostWaiting);
  // A frame on the clicked address after the flood: the user's decision
  // must still be there to win over it.
  loads.decided("https://a.test/clicked", true);
  loads.started("https://a.test/clicked");
  EXPECT_FALSE(loads.committed("https://a.test/clicked")) << "the user's decision was pushed out";

  loads.decided("https://a.test/timer", true);
  frames_decide(loads, PageStartedLoads::kMostWaiting);
  EXPECT_FALSE(loads.committed("https://a.test/timer")) << "a decision pushed out counts as the user's";

  loads.decided("https://a.test/timer", true);
  frames_decide(loads, PageStartedLoads::kMostWaiting - 1);
  EXPECT_TRUE(loads.committed("https://a.test/timer")) << "one within the count stays";
}

}  // namespace
}  // namespace velmorin
