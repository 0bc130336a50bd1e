#include "pages/nav_history.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

namespace velmorin {
namespace {

const NavEntry kAbout{NavEntryKind::About, "about:history"};
const NavEntry kWeb{NavEntryKind::Web, "https://example.com/"};
const NavEntry kOther{NavEntryKind::Web, "https://other.example/"};

NavHistory history_of(std::vector<NavEntry> entries, std::size_t index) {
  return NavHistory{std::move(entries), index, false};
}

TEST(PushNavEntry, RepeatOfTheCurrentEntryAddsNothing) {
  NavHistory history;
  push_nav_entry(history, kAbout);
  push_nav_entry(history, kAbout);
  EXPECT_EQ(history.entries, std::vector<NavEntry>{kAbout});
  EXPECT_EQ(history.index, 0u);

  // Same text, other kind, or a text that differs in case only: a new entry.
  push_nav_entry(history, {NavEntryKind::NotAnAddress, "about:history"});
  push_nav_entry(history, {NavEntryKind::NotAnAddress, "About:history"});
  EXPECT_EQ(history.entries.size(), 3u);
  EXPECT_EQ(history.index, 2u);
}

TEST(PushNavEntry, PushAfterGoingBackDropsTheForwardEntries) {
  NavHistory history = history_of({kAbout, kWeb, kOther}, 0);
  push_nav_entry(history, kAbout);  // a repeat of the current entry keeps the forward part
  EXPECT_EQ(history.entries.size(), 3u);

  push_nav_entry(history, kOther);
  EXPECT_EQ(history.entries, (std::vector<NavEntry>{kAbout, kOther}));
  EXPECT_EQ(history.index, 1u);

  push_nav_entry(history, kAbout);  // the same page again after another one: a second entry
  EXPECT_EQ(history.entries, (std::vector<NavEntry>{kAbout, kOther, kAbout}));
  EXPECT_EQ(history.index, 2u);
}

TEST(PushNavEntry, PendingSkipSwallowsOnePushOnly) {
  NavHistory history = history_of({kAbout, kWeb}, 0);
  history.skip_next = true;
  push_nav_entry(history, kOther);
  EXPECT_EQ(history.entries, (std::vector<NavEntry>{kAbout, kWeb}));
  EXPECT_EQ(history.index, 0u);
  EXPECT_FALSE(history.skip_next);

  push_nav_entry(history, kOther);
  EXPECT_EQ(history.entries, (std::vector<NavEntry>{kAbout, kOther}));
}

TEST(PushNavEntry, IndexPastTheEndIsNotTrusted) {
  NavHistory history = history_of({kAbout}, 7);
  push_nav_entry(history, kWeb);
  EXPECT_EQ(history.entries, (std::vector<NavEntry>{kAbout, kWeb}));
  EXPECT_EQ(history.index, 1u);
}

TEST(MoveInNavHistory, StaysInsideTheList) {
  NavHistory history = history_of({kAbout, kWeb, kOther}, 2);
  struct Step {
    int delta;
    std::optional<NavEntry> opened;
    std::size_t index;
  } steps[] = {
      {+1, std::nullopt, 2},
      {-1, kWeb, 1},
      {-1, kAbout, 0},
      {-1, std::nullopt, 0},
      {+2, kOther, 2},
      {-3, std::nullopt, 2},
      {std::numeric_limits<int>::min(), std::nullopt, 2},
  };
  for (const Step& step : steps) {
    history.skip_next = false;
    EXPECT_EQ(move_in_nav_history(history, step.delta), step.opened) << step.delta;
    EXPECT_EQ(history.index, step.index) << step.delta;
    EXPECT_EQ(history.skip_next, step.opened.has_value()) << step.delta;
  }
  NavHistory empty;
  EXPECT_EQ(move_in_nav_history(empty, -1), std::nullopt);
  EXPECT_EQ(move_in_nav_history(empty, 0), std::nullopt);
}

TEST(MoveInNavHistory, BackToAnInternalPageLeavesTheListAsItWas) {
  // What back does for an about entry: move, push the entry again (swallowed),
  // then the page's own push repeats the current entry.
  NavHistory history;
  push_nav_entry(history, kAbout);
  push_nav_entry(history, kWeb);
  const auto opened = move_in_nav_history(history, -1);
  ASSERT_EQ(opened, kAbout);
  push_nav_entry(history, *opened);
  push_nav_entry(history, *opened);
  EXPECT_EQ(history.entries, (std::vector<NavEntry>{kAbout, kWeb}));
  EXPECT_EQ(history.index, 0u);
  EXPECT_FALSE(history.skip_next);
}

// A page's own states: a document's pushes and replaces are steps of the
// same document, which a new document (a load, or a step back onto another
// document's entry that loads it again) never shares.
class PageStates : public ::testing::Test {
 protected:
  // The list after `url` committed as a new document.
  void commit(const std::string& url) {
    push_nav_entry(history, {NavEntryKind::Web, url});
    mark_new_document(history);
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> result;
    for (const NavEntry& entry : history.entries) result.push_back(entry.text);
    return result;
  }
  // Whether the entry `delta` away is a state of the current document.
  bool same_document(int delta) const { return same_document_entry(history, delta).has_value(); }

  NavHistory history;
};

TEST_F(PageStates, PushAddsAStateAndReplaceRenamesTheCurrentOne) {
  push_nav_entry(history, kAbout);
  commit("https://a.example/spa");
  push_same_document_entry(history, "https://a.example/spa/one", true);
  push_same_document_entry(history, "https://a.example/spa/two", true);
  replace_current_address(history, "https://a.example/spa/three");
  // The same address pushed again is a step of its own, as in the engine's list.
  push_same_document_entry(history, "https://a.example/spa/three", true);
  EXPECT_EQ(texts(),
            (std::vector<std::string>{"about:history", "https://a.example/spa", "https://a.example/spa/one",
                                      "https://a.example/spa/three", "https://a.example/spa/three"}));
  EXPECT_EQ(history.index, 4u);
  EXPECT_TRUE(same_document(-3));
  EXPECT_FALSE(same_document(-4)) << "the internal page is no state of the document";
  EXPECT_FALSE(same_document(+1));
  EXPECT_FALSE(same_document(0));
  EXPECT_EQ(same_document_entry(history, -2)->text, "https://a.example/spa/one");

  // A push after going back drops the states ahead, as any new entry does.
  step_within_document(history, -2, "https://a.example/spa/one");
  push_same_document_entry(history, "https://a.example/spa/four", true);
  EXPECT_EQ(texts(), (std::vector<std::string>{"about:history", "https://a.example/spa",
                                               "https://a.example/spa/one", "https://a.example/spa/four"}));
  EXPECT_EQ(history.index, 3u);
}

TEST_F(PageStates, AFloodOfPushesKeepsTheNewestStatesAndEveryOtherEntry) {
  push_nav_entry(history, kAbout);
  commit("https://a.example/");
  for (int i = 0; i < 1001; ++i) {
    push_same_document_entry(history, "https://a.example/#" + std::to_string(i), i % 2 == 0);
    // Past the cap, after every push: the cap holds for odd counts as for even ones.
    if (static_cast<std::size_t>(i) + 2 < kMostPageStates) continue;
    SCOPED_TRACE("push " + std::to_string(i));
    ASSERT_EQ(history.entries.size(), kMostPageStates + 1) << "the internal page before the document stays";
    ASSERT_EQ(history.index, kMostPageStates);
  }
  EXPECT_EQ(history.entries.front(), kAbout);
  EXPECT_EQ(history.entries[1].text, "https://a.example/#901");
  EXPECT_EQ(history.entries.back().text, "https://a.example/#1000");
  EXPECT_TRUE(same_document(-static_cast<int>(kMostPageStates - 1)));
  EXPECT_FALSE(same_document(-static_cast<int>(kMostPageStates)));
}

TEST_F(PageStates, ANewDocumentAfterThemIsNoStateOfTheirs) {
  commit("https://a.example/spa");
  push_same_document_entry(history, "https://a.example/spa/one", true);
  commit("https://a.example/other");
  EXPECT_FALSE(same_document(-1));
  push_same_document_entry(history, "https://a.example/other#part", true);
  EXPECT_TRUE(same_document(-1));
  EXPECT_FALSE(same_document(-2));

  // The same address loaded again (a reload) is a new document too.
  commit("https://a.example/other#part");
  EXPECT_EQ(history.entries.size(), 4u);
  EXPECT_FALSE(same_document(-1));
}

TEST_F(PageStates, GoingBackAcrossADocumentBoundaryLoadsANewDocument) {
  commit("https://a.example/spa");
  push_same_document_entry(history, "https://a.example/spa/one", true);
  commit("https://b.example/");
  // Back by address onto the state: the load that follows is a new document,
  // so the entry before it is another document's now.
  ASSERT_EQ(move_in_nav_history(history, -1), (NavEntry{NavEntryKind::Web, "https://a.example/spa/one"}));
  commit("https://a.example/spa/one");
  EXPECT_EQ(history.index, 1u);
  EXPECT_EQ(history.entries.size(), 3u);
  EXPECT_FALSE(same_document(-1));
  EXPECT_FALSE(same_document(+1));
  push_same_document_entry(history, "https://a.example/spa/two", true);
  EXPECT_EQ(texts(), (std::vector<std::string>{"https://a.example/spa", "https://a.example/spa/one",
                                               "https://a.example/spa/two"}));
  EXPECT_TRUE(same_document(-1));
  EXPECT_FALSE(same_document(-2));
}

TEST_F(PageStates, AStepTheListCannotFollowRenamesTheCurrentState) {
  commit("https://a.example/spa");
  push_same_document_entry(history, "https://a.example/spa/one", true);
  step_within_document(history, -1, "https://a.example/spa");
  EXPECT_EQ(history.index, 0u);
  // Past the list's end, or onto another document's entry: the list stays put.
  step_within_document(history, -1, "https://a.example/spa#top");
  EXPECT_EQ(history.index, 0u);
  EXPECT_EQ(texts(), (std::vector<std::string>{"https://a.example/spa#top", "https://a.example/spa/one"}));
  step_within_document(history, +1, "https://a.example/spa/one#x");
  EXPECT_EQ(history.index, 1u);
  EXPECT_EQ(texts().back(), "https://a.example/spa/one#x");
}

TEST_F(PageStates, TheUsersStepsPassOverStatesThePageLeftWithoutAGesture) {
  commit("https://x.example/");
  commit("https://a.example/");
  for (int i = 0; i < 5; ++i)
    push_same_document_entry(history, "https://a.example/#" + std::to_string(i), false);
  // Back leaves the page: every state before the last was left without a gesture.
  EXPECT_EQ(user_steps(history, -1), -6);
  EXPECT_EQ(user_steps(history, +1), 0) << "nothing ahead";
  history.index = 0;
  EXPECT_EQ(user_steps(history, +1), 6) << "Forward comes back to the last state";
  history.index = 6;

  // The user acts on the page: the state acted on is the user's step.
  push_same_document_entry(history, "https://a.example/#clicked", true);
  EXPECT_EQ(user_steps(history, -1), -1);
  // Later pushes without another act pass over the states they leave, the
  // one the act added too.
  push_same_document_entry(history, "https://a.example/#later", false);
  push_same_document_entry(history, "https://a.example/#later2", false);
  EXPECT_EQ(user_steps(history, -1), -3);
  EXPECT_EQ(texts()[history.index - 3], "https://a.example/#4");

  // A list whose every entry before is passed over goes to its first.
  NavHistory flooded;
  flooded.entries = {{NavEntryKind::Web, "https://a.example/", 1, true},
                     {NavEntryKind::Web, "https://a.example/#1", 1, true},
                     {NavEntryKind::Web, "https://a.example/#2", 1, false}};
  flooded.index = 2;
  EXPECT_EQ(user_steps(flooded, -1), -2);
}

// Where the user's Back stops, from the newest state out of the page: at
// each state the user acted on, and at no state the page added after it
// until the user acts there too. `pushes` is the page's, in order, each with
// whether it was the first since the user acted ('!') or not ('.').
TEST_F(PageStates, BackStopsAtTheStatesTheUserActedOn) {
  struct Row {
    const char* what;
    std::string pushes;
    std::vector<std::string> stops;  // state numbers; "" for the document's first, "x" for the page before
  };
  const Row rows[] = {
      {"one click, then pushes of its own", "!" + std::string(98, '.'), {"", "x"}},
      // The state acted on made room for the hundredth state: nothing of the
      // page holds Back.
      {"one click, then a hundred pushes of its own", "!" + std::string(99, '.'), {"x"}},
      {"a timer pushing from the load, one click amid it, more after",
       std::string(5, '.') + "!" + std::string(9, '.'),
       {"5", "x"}},
      {"a click whose push the timer leaves at once", "!.", {"", "x"}},
      {"an app's routes, each after a click on the one before", "!!!", {"2", "1", "", "x"}},
      {"two clicks amid a timer's pushes", "!.!.", {"2", "", "x"}},
      {"acts on every state before, then one and a flood",
       "!!!!!" + std::string(30, '.'),
       {"4", "3", "2", "1", "", "x"}},
      {"no act at all", std::string(8, '.'), {"x"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    history = {};
    commit("https://x.example/");
    commit("https://a.example/");
    for (std::size_t i = 0; i < row.pushes.size(); ++i)
      push_same_document_entry(history, "https://a.example/" + std::to_string(i + 1), row.pushes[i] == '!');
    // Every Back the user presses, from the newest state out of the page.
    std::vector<std::string> stops;
    while (history.index > 0) {
      const int steps = user_steps(history, -1);
      ASSERT_LT(steps, 0);
      history.index = static_cast<std::size_t>(static_cast<int>(history.index) + steps);
      const std::string& text = history.entries[history.index].text;
      stops.push_back(text == "https://x.example/" ? "x"
                                                   : text.substr(std::string("https://a.example/").size()));
    }
    EXPECT_EQ(stops, row.stops);
  }
}

// A load the page started without an act passes over the page it left,
// with the states the page left by itself before it.
TEST_F(PageStates, APageLeftByALoadOfItsOwnIsPassedOver) {
  commit("https://x.example/");
  commit("https://a.example/");
  push_same_document_entry(history, "https://a.example/#1", true);
  push_same_document_entry(history, "https://a.example/#2", false);
  commit("https://a.example/next");
  history.index -= 1;
  mark_left_without_gesture(history);
  ++history.index;
  EXPECT_EQ(texts()[history.index - 3], "https://a.example/");
  EXPECT_EQ(user_steps(history, -1), -3);
}

// The page's own history.back() brings the user onto a state it had left by
// itself; the user acts there: that state is a stop again.
TEST_F(PageStates, AStateTheUserActsOnIsAStopThoughThePageHadLeftIt) {
  commit("https://x.example/");
  commit("https://a.example/");
  push_same_document_entry(history, "https://a.example/#1", false);
  push_same_document_entry(history, "https://a.example/#2", false);
  step_within_document(history, -1, "https://a.example/#1");
  push_same_document_entry(history, "https://a.example/#clicked", true);
  EXPECT_EQ(user_steps(history, -1), -1);
  EXPECT_EQ(texts()[history.index - 1], "https://a.example/#1");
}

TEST_F(PageStates, TheEnginesStepIntoTheDocumentBesideMovesToItsEntry) {
  commit("https://x.example/");
  commit("https://a.example/spa");
  push_same_document_entry(history, "https://a.example/spa/one", true);
  commit("https://y.example/");
  history.index = 2;  // back on the states by the user's Back within the page

  struct Row {
    const char* what;
    int direction;
    std::string url;
    bool steps;
    std::size_t index;
  };
  const Row rows[] = {
      {"another address before", -1, "https://elsewhere.example/", false, 2},
      {"the entry after, asked as before", -1, "https://y.example/", false, 2},
      {"the document before, past the page's own states", -1, "https://x.example/", true, 0},
      {"no entry before the first", -1, "https://x.example/", false, 0},
      {"the document after", +1, "https://a.example/spa", true, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(step_to_document_beside(history, row.direction, row.url), row.steps);
    EXPECT_EQ(history.index, row.index);
    if (row.steps) mark_new_document(history);
  }
  // The step loaded that document anew: its old states are another document's.
  EXPECT_TRUE(step_to_document_beside(history, +1, "https://a.example/spa/one"));
  EXPECT_EQ(history.index, 2u);
  EXPECT_EQ(history.entries.size(), 4u);
}

TEST_F(PageStates, WithoutAWebDocumentNothingChanges) {
  const auto change_all = [&] {
    push_same_document_entry(history, "https://a.example/#x", true);
    replace_current_address(history, "https://a.example/#y");
    step_within_document(history, -1, "https://a.example/#z");
  };
  change_all();
  EXPECT_TRUE(history.entries.empty());
  // An internal page, and a web entry no document committed for (the
  // HTTPS-only notice's), have no states.
  for (const NavEntry& entry : {kAbout, kWeb}) {
    push_nav_entry(history, entry);
    change_all();
    EXPECT_EQ(history.entries.back(), entry);
    EXPECT_EQ(history.index + 1, history.entries.size());
  }
  EXPECT_EQ(history.entries.size(), 2u);
}

}  // namespace
}  // namespace velmorin
