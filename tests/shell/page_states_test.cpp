// A page's own address changes on the fake backend: pushState, replaceState,
// fragments and the page's own steps through them move the tab's address and
// list; Back and Forward between two of them ask the engine for the step
// instead of a load; nothing of another origin gets in, and a load of the
// user's under way keeps its address in the bar.

#include "base/escape.h"
#include "shell/core/document_on_screen.h"
#include "shell/session/session.h"
#include "shell/tabs/navigation.h"
#include "shell/tabs/tabs.h"
#include "shell/window/chrome_updates.h"
#include "shell_fixture.h"

namespace velmorin {
namespace {

constexpr char kSpa[] = "https://app.example/spa";

std::string at(const std::string& path) {
  return std::string("https://app.example") + path;
}

class PageStatesTest : public ShellTest {
 protected:
  // The active tab on kSpa, committed and finished.
  void start_on_spa() {
    start({kSpa});
    id_ = state().window.active_tab;
    commit(id_, kSpa);
    tab_view(id_).post_load(kSpa, true);
    run();
  }
  Tab& tab() { return *find_tab(state().window.tabs, id_); }
  FakeWebView& view() { return tab_view(id_); }
  void page_moves(const std::string& url, SameDocumentChange change, int steps = 0) {
    view().post_same_document(url, change, steps);
    run();
  }
  std::vector<std::string> history() {
    std::vector<std::string> texts;
    for (const NavEntry& entry : tab().history.entries) texts.push_back(entry.text);
    return texts;
  }
  // The address the chrome's field was last given.
  std::string bar() {
    platform_.fake_loop().advance(std::chrono::milliseconds(250));
    run();
    const std::string hook = "window.__setUrl&&__setUrl(";
    for (auto it = chrome().evaluated.rbegin(); it != chrome().evaluated.rend(); ++it)
      if (const auto start = it->script.rfind(hook); start != std::string::npos) {
        const auto from = start + hook.size();
        return it->script.substr(from, it->script.find(',', from) - from);
      }
    return {};
  }
  void back() { post(user_event::ChromeMessage{"back", state().window.id}); }
  void forward() { post(user_event::ChromeMessage{"forward", state().window.id}); }

  std::uint32_t id_ = 0;
};

TEST_F(PageStatesTest, TheTabFollowsEveryChangeOfItsDocument) {
  start_on_spa();
  struct Row {
    const char* what;
    std::string url;
    SameDocumentChange change;
    int steps;
    std::vector<std::string> history;
    std::size_t index;
  };
  const Row rows[] = {
      {"push", at("/spa/one"), SameDocumentChange::Push, 0, {kSpa, at("/spa/one")}, 1},
      {"push", at("/spa/two"), SameDocumentChange::Push, 0, {kSpa, at("/spa/one"), at("/spa/two")}, 2},
      {"replace",
       at("/spa/three"),
       SameDocumentChange::Replace,
       0,
       {kSpa, at("/spa/one"), at("/spa/three")},
       2},
      {"fragment",
       at("/spa/three#frag"),
       SameDocumentChange::Push,
       0,
       {kSpa, at("/spa/one"), at("/spa/three"), at("/spa/three#frag")},
       3},
      {"the page's history.go(-2)",
       at("/spa/one"),
       SameDocumentChange::Traverse,
       -2,
       {kSpa, at("/spa/one"), at("/spa/three"), at("/spa/three#frag")},
       1},
      {"the page's history.forward()",
       at("/spa/three"),
       SameDocumentChange::Traverse,
       1,
       {kSpa, at("/spa/one"), at("/spa/three"), at("/spa/three#frag")},
       2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what + std::string(" to ") + row.url);
    page_moves(row.url, row.change, row.steps);
    EXPECT_EQ(tab().url, row.url);
    EXPECT_EQ(history(), row.history);
    EXPECT_EQ(tab().history.index, row.index);
    EXPECT_EQ(bar(), quote_js_string(row.url));
    EXPECT_EQ(document_on_screen(tab()).url, row.url) << "the chip and the site panel";
    EXPECT_EQ(build_saved_tabs(state()).urls, std::vector<std::string>{row.url}) << "the session";
  }
  EXPECT_TRUE(view().loaded_urls.size() == 1) << "a page's own change loads nothing";
}

TEST_F(PageStatesTest, BackAndForwardBetweenStatesAskTheEngineForTheStep) {
  start_on_spa();
  page_moves(at("/spa/one"), SameDocumentChange::Push);
  page_moves(at("/spa/one#frag"), SameDocumentChange::Push);
  const auto loads = view().loaded_urls.size();

  back();
  back();
  ASSERT_EQ(view().document_steps.size(), 2u);
  EXPECT_EQ(view().document_steps[0].steps, -1);
  EXPECT_EQ(view().document_steps[0].expected_url, at("/spa/one"));
  EXPECT_EQ(view().document_steps[1].expected_url, kSpa);
  EXPECT_EQ(tab().url, kSpa);
  EXPECT_EQ(tab().history.index, 0u);
  // The engine's report of the step names the entry the list is on already.
  page_moves(kSpa, SameDocumentChange::Replace);
  EXPECT_EQ(tab().history.index, 0u);
  forward();
  EXPECT_EQ(view().document_steps.back().steps, 1);
  EXPECT_EQ(tab().url, at("/spa/one"));
  EXPECT_EQ(view().loaded_urls.size(), loads) << "no step between states is a load";
  EXPECT_EQ(bar(), quote_js_string(at("/spa/one")));

  // An entry the engine cannot step to (another document's by now) loads by address.
  view().steps_within_document = false;
  forward();
  EXPECT_EQ(view().loaded_urls.back(), at("/spa/one#frag"));
  EXPECT_EQ(tab().url, at("/spa/one#frag"));
}

TEST_F(PageStatesTest, BackAcrossADocumentIsALoadByAddress) {
  start_on_spa();
  page_moves(at("/spa/one"), SameDocumentChange::Push);
  navigate_tab_to(state(), id_, at("/other"), std::nullopt);
  commit(id_, at("/other"));
  back();
  EXPECT_TRUE(view().document_steps.empty());
  EXPECT_EQ(view().loaded_urls.back(), at("/spa/one"));
  commit(id_, at("/spa/one"));
  // A document loaded anew: the entry before it is the old document's.
  back();
  EXPECT_TRUE(view().document_steps.empty());
  EXPECT_EQ(view().loaded_urls.back(), kSpa);
}

TEST_F(PageStatesTest, NoOtherOriginAndNoBrowserPageTakesAnAddressFromAPage) {
  start_on_spa();
  for (const char* url : {"https://evil.example/spa", "http://app.example/spa", "https://app.example:444/spa",
                          "https://user@app.example/spa", "https://app.example.evil.example/", "about:blank",
                          "data:text/html,x", "file:///etc/passwd"}) {
    SCOPED_TRACE(url);
    page_moves(url, SameDocumentChange::Push);
    EXPECT_EQ(tab().url, kSpa);
    EXPECT_EQ(tab().history.entries.size(), 1u);
    EXPECT_TRUE(build_saved_tabs(state()).urls == std::vector<std::string>{kSpa});
  }
  // A browser page written into the tab takes nothing from the page either.
  navigate_tab(state(), id_, "about:settings");
  commit(id_, "about:blank");
  tab_view(id_).post_load("about:blank", true);
  run();
  page_moves("about:blank#x", SameDocumentChange::Push);
  EXPECT_EQ(tab().url, "about:settings");
}

TEST_F(PageStatesTest, AUsersLoadUnderWayKeepsItsAddressUntilItEnds) {
  start_on_spa();
  navigate_tab(state(), id_, "https://typed.example/");
  page_moves(at("/spa/one"), SameDocumentChange::Push);
  EXPECT_EQ(tab().url, "https://typed.example/");
  EXPECT_EQ(bar(), quote_js_string("https://typed.example/"));
  EXPECT_EQ(document_on_screen(tab()).url, at("/spa/one")) << "the chip names the page on screen";
  // Back during the load is a load by address: the engine's step would be the page's.
  back();
  EXPECT_TRUE(view().document_steps.empty());

  // Given up: the bar names the page where it is now, and follows it again.
  view().post_load_stopped("https://typed.example/");
  run();
  EXPECT_EQ(tab().url, at("/spa/one"));
  EXPECT_EQ(history(), (std::vector<std::string>{kSpa, at("/spa/one")}));
  page_moves(at("/spa/two"), SameDocumentChange::Replace);
  EXPECT_EQ(bar(), quote_js_string(at("/spa/two")));
}

TEST_F(PageStatesTest, AStepWithinTheDocumentIsWhatATypedLoadGivenUpReturnsTo) {
  start_on_spa();
  page_moves(at("/spa/one"), SameDocumentChange::Push);
  page_moves(at("/spa/two"), SameDocumentChange::Push);
  struct Row {
    const char* what;
    const char* message;  // the chrome's button
    std::string url;
    std::size_t index;
  };
  const Row rows[] = {
      {"Back", "back", at("/spa/one"), 1},
      {"Forward", "forward", at("/spa/two"), 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    post(user_event::ChromeMessage{row.message, state().window.id});
    ASSERT_EQ(view().document_steps.back().expected_url, row.url);
    navigate_tab(state(), id_, "https://typed.example/");
    EXPECT_EQ(document_on_screen(tab()).url, row.url) << "the chip names the state on screen";
    view().post_load_stopped("https://typed.example/");
    run();
    EXPECT_EQ(tab().url, row.url);
    EXPECT_EQ(tab().history.index, row.index);
    EXPECT_EQ(bar(), quote_js_string(row.url));
  }
}

TEST_F(PageStatesTest, BackDuringAUsersLoadLoadsTheStateBeforeByAddress) {
  start_on_spa();
  page_moves(at("/spa/one"), SameDocumentChange::Push);
  navigate_tab(state(), id_, "https://typed.example/");
  back();
  EXPECT_TRUE(view().document_steps.empty()) << "the engine's step would go through the page's states";
  EXPECT_EQ(view().loaded_urls.back(), kSpa);
}

TEST_F(PageStatesTest, TheUsersLoadOfAFragmentEndsAsAStateOfTheDocument) {
  start_on_spa();
  tab().title = "SPA";
  tab().shown.title = "SPA";
  navigate_tab(state(), id_, at("/spa#typed"));
  view().post_same_document(at("/spa#typed"), SameDocumentChange::Push, 0, false, true);
  run();
  EXPECT_FALSE(shell_load_under_way(tab()));
  EXPECT_FALSE(tab().loading);
  EXPECT_EQ(tab().title, "SPA") << "the document keeps its title";
  EXPECT_EQ(history(), (std::vector<std::string>{kSpa, at("/spa#typed")}));
  EXPECT_EQ(bar(), quote_js_string(at("/spa#typed")));
  back();
  ASSERT_EQ(view().document_steps.size(), 1u) << "Back from a typed fragment is a step in the engine";
  EXPECT_EQ(view().document_steps.back().expected_url, kSpa);

  // Reloaded, then Back and Forward by address: Forward's fragment is again
  // a state of the document on screen.
  commit(id_, kSpa);
  page_moves(at("/spa#typed"), SameDocumentChange::Push);
  commit(id_, at("/spa#typed"));
  back();
  EXPECT_EQ(view().loaded_urls.back(), kSpa);
  commit(id_, kSpa);
  forward();
  EXPECT_EQ(view().loaded_urls.back(), at("/spa#typed"));
  view().post_same_document(at("/spa#typed"), SameDocumentChange::Push, 0, false, true);
  run();
  EXPECT_EQ(tab().url, at("/spa#typed"));
  EXPECT_EQ(tab().history.index, 1u);
  EXPECT_EQ(tab().history.entries.size(), 2u);
  back();
  EXPECT_EQ(view().document_steps.size(), 2u) << "Back after the fragment loaded a page";
  EXPECT_EQ(tab().url, kSpa);
}

// The user's fragment ends in the page's own document as a state of it; the
// page's state before it, which the user left by typing, stays a stop, also
// when the page is not the tab's first entry.
TEST_F(PageStatesTest, BackFromATypedFragmentStopsAtThePagesStateBeforeIt) {
  start({at("/first")});
  id_ = state().window.active_tab;
  commit(id_, at("/first"));
  navigate_tab_to(state(), id_, kSpa, std::nullopt);
  commit(id_, kSpa);
  navigate_tab(state(), id_, at("/spa#typed"));
  view().post_same_document(at("/spa#typed"), SameDocumentChange::Push, 0, false, true);
  run();
  ASSERT_EQ(history(), (std::vector<std::string>{at("/first"), kSpa, at("/spa#typed")}));
  const auto loads = view().loaded_urls.size();
  back();
  ASSERT_EQ(view().document_steps.size(), 1u) << "Back from the typed fragment left the page";
  EXPECT_EQ(view().document_steps.back().steps, -1);
  EXPECT_EQ(view().document_steps.back().expected_url, kSpa);
  EXPECT_EQ(tab().url, kSpa);
  EXPECT_EQ(view().loaded_urls.size(), loads);
}

// A document the page itself left for another without a user action (a
// script's location.href from a timer) is passed over by the user's Back and
// Forward, as a state the page left so is; one the user left, or acted in
// before the page moved on, is not.
TEST_F(PageStatesTest, APageLeftByALoadItStartedWithoutTheUserIsPassedOver) {
  struct Load {
    const char* path;
    bool page_started_without_gesture;
    bool user_acted_on_state_left = false;
  };
  struct Row {
    const char* what;
    std::vector<Load> loads;  // the page's, after the user's load of a
    const char* back_loads;
    const char* forward_loads;  // from there
  };
  const Row rows[] = {
      {"loads from a timer", {{"b", true}, {"c", true}}, "start", "c"},
      {"a link the user clicked", {{"b", false}}, "a", "b"},
      {"a click's load, then a timer's", {{"b", false}, {"c", true}}, "a", "c"},
      {"the page loading its own address again", {{"a", true}, {"b", false}}, "a", "b"},
      {"a timer's load from a page the user worked in", {{"b", true, true}}, "a", "b"},
      {"a timer's load from it, then from the next, untouched", {{"b", true, true}, {"c", true}}, "a", "c"},
  };
  start_on_spa();
  int row_number = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string folder = "/" + std::to_string(++row_number) + "/";
    for (const char* path : {"start", "a"}) {
      navigate_tab_to(state(), id_, at(folder + path), std::nullopt);
      commit(id_, at(folder + path));
    }
    for (const Load& load : row.loads)
      view().post_commit(at(folder + load.path), 0, load.page_started_without_gesture,
                         load.user_acted_on_state_left);
    run();
    ASSERT_EQ(tab().url, at(folder + row.loads.back().path));
    back();
    EXPECT_EQ(view().loaded_urls.back(), at(folder + row.back_loads));
    commit(id_, at(folder + row.back_loads));
    forward();
    EXPECT_EQ(view().loaded_urls.back(), at(folder + row.forward_loads));
    commit(id_, at(folder + row.forward_loads));
  }
}

TEST_F(PageStatesTest, StatesPushedWithoutAGestureArePassedOverByTheUsersBack) {
  start_on_spa();
  for (const char* path : {"/spa/1", "/spa/2", "/spa/3"})
    view().post_same_document(at(path), SameDocumentChange::Push, 0, false);
  run();
  back();
  ASSERT_EQ(view().document_steps.size(), 1u);
  EXPECT_EQ(view().document_steps.back().steps, -3);
  EXPECT_EQ(tab().url, kSpa);
  // The page's own history.forward() still steps through them one by one.
  page_moves(at("/spa/1"), SameDocumentChange::Traverse, 1);
  EXPECT_EQ(tab().history.index, 1u);
}

TEST_F(PageStatesTest, APagesOwnBackOrForwardIntoTheDocumentBesideStepsTheList) {
  start_on_spa();
  navigate_tab_to(state(), id_, at("/next"), std::nullopt);
  commit(id_, at("/next"));
  ASSERT_EQ(history(), (std::vector<std::string>{kSpa, at("/next")}));
  struct Row {
    const char* what;
    std::string url;
    int engine_step;
    std::size_t index;
  };
  const Row rows[] = {
      {"history.back()", kSpa, -1, 0},
      {"history.forward()", at("/next"), +1, 1},
      {"history.go(-1)", kSpa, -1, 0},
      {"history.go(1)", at("/next"), +1, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    view().post_commit(row.url, row.engine_step);
    run();
    EXPECT_EQ(history(), (std::vector<std::string>{kSpa, at("/next")}));
    EXPECT_EQ(tab().history.index, row.index);
    EXPECT_EQ(tab().url, row.url);
  }
  // A load of the page's own to the address before adds an entry as before.
  view().post_commit(kSpa);
  run();
  EXPECT_EQ(history(), (std::vector<std::string>{kSpa, at("/next"), kSpa}));
  EXPECT_EQ(tab().history.index, 2u);
}

TEST_F(PageStatesTest, AFloodOfChangesReachesTheChromeOnceAFrame) {
  start_on_spa();
  platform_.fake_loop().advance(std::chrono::milliseconds(500));
  run();
  const auto scripts = chrome().evaluated.size();
  for (int i = 0; i < 2000; ++i)
    view().post_same_document(at("/spa?" + std::to_string(i)), SameDocumentChange::Replace);
  run();
  EXPECT_EQ(tab().url, at("/spa?1999"));
  EXPECT_LE(chrome().evaluated.size() - scripts, 2u) << "every change sent to the chrome at once";
  EXPECT_EQ(bar(), quote_js_string(at("/spa?1999")));
}

}  // namespace
}  // namespace velmorin
