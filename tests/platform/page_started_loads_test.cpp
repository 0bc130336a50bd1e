#include "platform/gtk/page_started_loads.h"

#include <gtest/gtest.h>

#include <string>

namespace velmorin {
namespace {

// The commit is matched to the newest decision on its address, whatever
// frames decided in between; a redirect keeps the verdict of the load it ends.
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
         for (int i = 0; i < 5; ++i) loads.decided("https://ads.test/" + std::to_string(i), false);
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
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    PageStartedLoads loads;
    row.decide(loads);
    EXPECT_EQ(loads.committed(row.committed), row.without_user_action);
  }
}

TEST(PageStartedLoads, DecisionsEndWithTheCommitAndOnlyTheLatestAreKept) {
  PageStartedLoads loads;
  loads.decided("https://a.test/next", true);
  EXPECT_TRUE(loads.committed("https://a.test/next"));
  EXPECT_FALSE(loads.committed("https://a.test/next")) << "a later commit took an older load's verdict";

  loads.decided("https://a.test/old", true);
  for (std::size_t i = 0; i < PageStartedLoads::kKept; ++i)
    loads.decided("https://frame.test/" + std::to_string(i), false);
  EXPECT_FALSE(loads.committed("https://a.test/old"));
}

}  // namespace
}  // namespace velmorin
