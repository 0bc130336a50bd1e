// Find in page and zoom of the active tab, on the fake backend.

#include "shell/tabs/page_tools.h"

#include <algorithm>
#include <cmath>

#include "platform/fake/fake_platform.h"
#include "shell/tabs/tabs.h"
#include "shell/tabs/zoom_levels.h"
#include "shell_fixture.h"

namespace velmorin {
namespace {

class PageToolsTest : public ShellTest {
 protected:
  void chrome_says(const std::string& text) { post(user_event::ChromeMessage{text, state().window.id}); }
  void command(const std::string& name) { chrome_says("key:" + name); }

  bool chrome_ran(std::string_view script) {
    const auto& evaluated = chrome().evaluated;
    return std::any_of(evaluated.begin(), evaluated.end(), [&](const FakeWebView::Evaluated& e) {
      return e.script.find(script) != std::string::npos;
    });
  }
  std::vector<std::string> find_counts_shown() {
    std::vector<std::string> shown;
    for (const std::string& script : take_chrome_scripts())
      if (script.find("__findCount(") != std::string::npos) shown.push_back(script);
    return shown;
  }
};

using Find = FakeWebView::FindCall;
bool same(const Find& a, const Find& b) {
  return a.text == b.text && a.backwards == b.backwards && a.new_query == b.new_query;
}

TEST_F(PageToolsTest, FindBarSearchesTheActivePageThroughTheEngineAndStepsBothWays) {
  start({"https://one.example/"});
  command("find");
  EXPECT_TRUE(state().window.find_open);
  EXPECT_TRUE(chrome_ran("window.__showFind&&__showFind(true);"));
  EXPECT_GT(chrome().focus_count, 0);  // the keys go to the bar's field

  chrome_says("find:Abc");
  chrome_says("find-next");
  chrome_says("find-prev");
  const std::vector<Find> expected = {{"Abc", false, true}, {"Abc", false, false}, {"Abc", true, false}};
  const auto& finds = tab_view(1).finds;
  ASSERT_EQ(finds.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_TRUE(same(finds[i], expected[i])) << i << ": " << finds[i].text;
  // Nothing ran in the page itself: the page neither sees the query nor answers for the engine.
  EXPECT_TRUE(tab_view(1).evaluated.empty());
}

TEST_F(PageToolsTest, TheEnginesCountReachesTheBarOnlyForTheActiveTabWhileTheBarIsOpen) {
  start({"https://one.example/", "https://two.example/"});
  activate_tab(state(), 1);
  command("find");
  chrome_says("find:a");
  take_chrome_scripts();

  tab_view(1).post_find_count(7);
  run();
  EXPECT_EQ(find_counts_shown(), std::vector<std::string>{"window.__findCount&&__findCount(7);"});

  tab_view(2).post_find_count(3);  // a tab in the background
  run();
  EXPECT_TRUE(find_counts_shown().empty());

  chrome_says("find:");  // an empty query: the engine reports 0 matches, the bar shows nothing
  EXPECT_TRUE(same(tab_view(1).finds.back(), {"", false, true}));
  tab_view(1).post_find_count(0);
  run();
  EXPECT_EQ(find_counts_shown(), std::vector<std::string>{"window.__findCount&&__findCount(0);"});

  chrome_says("find-close");
  tab_view(1).post_find_count(5);  // late, for a query that is gone
  run();
  EXPECT_TRUE(find_counts_shown().empty());
}

TEST_F(PageToolsTest, ClosingTheFindBarEndsTheSearchAndGivesThePageTheKeys) {
  start({"https://one.example/"});
  command("find");
  chrome_says("find:abc");
  const int focus_before = tab_view(1).focus_count;
  tab_view(1).evaluated.clear();
  command("escape");
  EXPECT_FALSE(state().window.find_open);
  EXPECT_EQ(state().window.find_text, "");
  EXPECT_TRUE(chrome_ran("window.__showFind&&__showFind(false);"));
  EXPECT_EQ(tab_view(1).end_find_count, 1);
  EXPECT_GT(tab_view(1).focus_count, focus_before);
  // The found text's selection is cleared by the shell world's own script,
  // told through the page process: no script is run in the page for it,
  // which would lend the page a user gesture.
  const auto& deliveries = tab_view(1).deliveries;
  const std::pair<std::string, std::string> find_end{"find-end", ""};
  EXPECT_EQ(std::count(deliveries.begin(), deliveries.end(), find_end), 1);
  EXPECT_TRUE(tab_view(1).evaluated.empty());
}

TEST_F(PageToolsTest, FindWithoutATabOnlyTouchesTheChrome) {
  start({"https://one.example/"});
  state().window.active_tab = 999;
  command("find");
  chrome_says("find:abc");
  chrome_says("find-close");
  EXPECT_TRUE(tab_view(1).finds.empty());
  EXPECT_EQ(tab_view(1).end_find_count, 0);
  EXPECT_TRUE(chrome_ran("__showFind(false)"));
}

TEST(ZoomLevels, StepsThroughTheThirteenLevelsAndHoldsAtTheEnds) {
  // Every level steps to its neighbours.
  for (std::size_t i = 0; i < kZoomLevels.size(); ++i) {
    const std::size_t up = std::min(i + 1, kZoomLevels.size() - 1);
    const std::size_t down = i == 0 ? 0 : i - 1;
    EXPECT_EQ(zoom_factor_after(kZoomLevels[i], +1), kZoomLevels[up]) << kZoomLevels[i];
    EXPECT_EQ(zoom_factor_after(kZoomLevels[i], -1), kZoomLevels[down]) << kZoomLevels[i];
    EXPECT_EQ(zoom_factor_after(kZoomLevels[i], 0), 1.0) << kZoomLevels[i];
  }
  struct Case {
    double from;
    int step;
    double to;
  } cases[] = {
      {1.3, +1, 1.1},           // between the levels counts as 100 %
      {1.3, -1, 0.9},           //
      {0.6700004, +1, 0.75},    // a level written with float noise is still that level
      {std::nan(""), +1, 1.1},  //
      {3.0, 1000, 3.0},         // far steps stop at the ends
      {0.5, -1000, 0.5},
  };
  for (const Case& c : cases) EXPECT_EQ(zoom_factor_after(c.from, c.step), c.to) << c.from << " " << c.step;
}

TEST_F(PageToolsTest, ZoomCommandsSetTheTabsFactorInTheEngineAndTheChrome) {
  start({"https://one.example/", "https://two.example/"});
  activate_tab(state(), 1);
  struct Step {
    std::string command;
    double factor;
    std::string shown;
  } steps[] = {
      {"zoomin", 1.1, "__setZoom(110)"},  {"zoomin", 1.25, "__setZoom(125)"},
      {"zoomout", 1.1, "__setZoom(110)"}, {"zoomreset", 1.0, "__setZoom(100)"},
      {"zoomout", 0.9, "__setZoom(90)"},
  };
  for (const Step& s : steps) {
    chrome().evaluated.clear();
    command(s.command);
    EXPECT_EQ(find_tab(state().window.tabs, 1)->zoom, s.factor) << s.command;
    EXPECT_EQ(tab_view(1).zoom, s.factor) << s.command;
    EXPECT_TRUE(chrome_ran(s.shown)) << s.command;
  }
  chrome_says("zoom-reset");
  EXPECT_EQ(tab_view(1).zoom, 1.0);
  EXPECT_EQ(tab_view(2).zoom, 1.0);  // other tabs keep their own factor
  EXPECT_EQ(find_tab(state().window.tabs, 2)->zoom, 1.0);
}

}  // namespace
}  // namespace velmorin
