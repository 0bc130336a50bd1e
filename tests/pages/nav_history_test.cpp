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

}  // namespace
}  // namespace velmorin
