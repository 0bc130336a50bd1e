// Tab operations: closing with the recently closed list, moving and pinning
// around the pinned block, muting, duplicating, and tabs that pages open.

#include "shell/tabs/tab_operations.h"

#include <algorithm>

#include "shell/chrome/commands.h"
#include "shell/window/fullscreen.h"
#include "shell_fixture.h"

namespace velmorin {
namespace {

class TabOperationsTest : public ShellTest {
 protected:
  // Tabs 1..n on https://tN.example/, the last one active.
  void start_with_tabs(int n) {
    std::vector<std::string> urls;
    // Tests name tabs by id and rely on ids being given out from 1 in this order, so that tab N
    // shows tN.example.
    for (int i = 1; i <= n; ++i) urls.push_back("https://t" + std::to_string(i) + ".example/");
    start(urls);
    activate_tab(state(), static_cast<std::uint32_t>(n));
  }
  std::vector<std::uint32_t> order() {
    std::vector<std::uint32_t> ids;
    for (const Tab& tab : state().window.tabs) ids.push_back(tab.id);
    return ids;
  }
  // Sets the flag alone and moves nothing. The ids must already stand at the front of the strip,
  // or the pinned tabs would not form one block.
  void pin(std::initializer_list<std::uint32_t> ids) {
    for (auto id : ids) find_tab(state().window.tabs, id)->pinned = true;
  }
  // Only the active tab's webview is shown.
  void expect_only_active_visible() {
    // Checks both directions: the active tab must be visible and the others hidden, so a switch
    // that forgets to hide the old view fails too.
    for (const Tab& tab : state().window.tabs)
      EXPECT_EQ(view_of(tab.webview).visible, tab.id == state().window.active_tab) << tab.id;
  }
};

TEST_F(TabOperationsTest, ClosingTheActiveTabActivatesItsRightNeighbourOrTheNewLast) {
  start_with_tabs(4);
  activate_tab(state(), 2);
  // Tab 2 sits at index 1, and once it is gone that index holds tab 3, which becomes active.
  close_tab(state(), 2);
  EXPECT_EQ(order(), (std::vector<std::uint32_t>{1, 3, 4}));
  EXPECT_EQ(state().window.active_tab, 3u);
  expect_only_active_visible();

  activate_tab(state(), 4);
  // The order is 1, 3, 4, so tab 4 has no right neighbour and the new last tab, 3, takes over.
  close_tab(state(), 4);
  EXPECT_EQ(state().window.active_tab, 3u);

  close_tab(state(), 1);  // not the active one
  EXPECT_EQ(state().window.active_tab, 3u);
  // The list runs from the oldest closing to the newest, whatever the tabs' places in the strip
  // were.
  EXPECT_EQ(state().closed_tabs,
            (std::vector<std::string>{"https://t2.example/", "https://t4.example/", "https://t1.example/"}));
}

TEST_F(TabOperationsTest, TheClosedListKeepsThe25NewestPublicAddresses) {
  start_with_tabs(1);
  // Thirty closings against a limit of 25 push out the five oldest, c0 to c4, which leaves c5 at
  // the front. Tab 1 stays open throughout, so no closing here is that of a last tab.
  for (int i = 0; i < 30; ++i) {
    const CreatedTab tab =
        create_content_webview(state(), "https://c" + std::to_string(i) + ".example/", false);
    close_tab(state(), tab.id);
  }
  ASSERT_EQ(state().closed_tabs.size(), 25u);
  EXPECT_EQ(state().closed_tabs.front(), "https://c5.example/");
  EXPECT_EQ(state().closed_tabs.back(), "https://c29.example/");

  // Nothing is remembered of these.
  const auto before = state().closed_tabs;
  const CreatedTab private_tab = create_content_webview(state(), "https://secret.example/", true);
  const CreatedTab new_tab = create_content_webview(state(), std::nullopt, false);
  const CreatedTab sign_in = create_content_webview(state(), "https://signin.example/", false);
  // This tab has an ordinary public web address; being named here as the sign-in tab is what keeps
  // it off the list.
  state().sign_in_tab = sign_in.id;
  const CreatedTab blank = create_content_webview(state(), std::nullopt, false);
  // The address is emptied by hand to cover a tab with no address at all, apart from the one that
  // was created without a target.
  find_tab(state().window.tabs, blank.id)->url.clear();
  for (auto id : {private_tab.id, new_tab.id, sign_in.id, blank.id}) close_tab(state(), id);
  EXPECT_EQ(state().closed_tabs, before);
}

TEST_F(TabOperationsTest, ReopeningTakesTheNewestClosedAddress) {
  start_with_tabs(3);
  close_tab(state(), 2);
  close_tab(state(), 3);
  // The list is t2, t3 at this point. The command takes t3 from the back and removes it, so a
  // second call would go on to t2.
  run_command(state(), "reopentab");
  EXPECT_EQ(state().window.tabs.back().url, "https://t3.example/");
  EXPECT_EQ(state().window.active_tab, state().window.tabs.back().id);
  EXPECT_EQ(state().closed_tabs, std::vector<std::string>{"https://t2.example/"});
}

TEST_F(TabOperationsTest, TheLastTabOfASecondWindowClosesItAndTheLastOfTheOnlyWindowQuits) {
  start_with_tabs(1);
  post(user_event::OpenWindow{std::string("https://second.example/"), false});
  // After the event, state().window is the new window, so index 0 is its only tab and not tab 1 of
  // the first window.
  const std::uint32_t second_tab = state().window.tabs[0].id;
  close_tab(state(), second_tab);
  ASSERT_TRUE(state().windows.empty());
  // Closing the second window makes the first one current again, and its address goes to the
  // closed windows' list while the loop keeps running.
  EXPECT_EQ(state().window.id, 1u);
  EXPECT_EQ(state().tables.closed_window_urls, std::vector<std::string>{"https://second.example/"});
  EXPECT_FALSE(platform_.fake_loop().exit_code());

  close_tab(state(), 1);
  EXPECT_EQ(platform_.fake_loop().exit_code(), 0);
  EXPECT_TRUE(platform_.questions.empty());  // no question first
}

TEST_F(TabOperationsTest, MovesKeepPinnedTabsInTheirBlockAndOthersAfterIt) {
  struct Case {
    std::uint32_t tab;
    // Indexes are clamped to the part of the strip the tab belongs to. With 1 and 2 pinned, tab 4
    // asked to go to 0 lands at 2, tab 1 asked to go to 5 lands at 1, and 99 simply means the end.
    std::size_t index;
    std::vector<std::uint32_t> expected;
  } cases[] = {
      {4, 0, {1, 2, 4, 3, 5}},  // an unpinned tab stops after the pinned block
      {1, 5, {2, 1, 3, 4, 5}},  // a pinned tab stops at the block's end
      {3, 99, {1, 2, 4, 5, 3}}, {5, 3, {1, 2, 3, 5, 4}}, {2, 0, {2, 1, 3, 4, 5}},
  };
  start_with_tabs(5);
  for (const Case& c : cases) {
    // The same five tabs, back in their first order.
    std::ranges::sort(state().window.tabs, {}, &Tab::id);
    // Pinning follows the sort, when tabs 1 and 2 lead the strip again. Repeating it in each round
    // is harmless because it only sets flags.
    pin({1, 2});
    move_tab(state(), c.tab, c.index);
    EXPECT_EQ(order(), c.expected) << c.tab << " to " << c.index;
    // The active tab is kept by id, so it stays 5 even when a move changes the index at which 5
    // stands.
    EXPECT_EQ(state().window.active_tab, 5u);
  }
}

TEST_F(TabOperationsTest, PinningJoinsTheEndOfTheBlockAndUnpinningLeavesItsStart) {
  start_with_tabs(4);
  // Nothing is pinned yet, so the end of the block is index 0 and tab 4 moves to the very front.
  toggle_tab_pinned(state(), 4);
  EXPECT_EQ(order(), (std::vector<std::uint32_t>{4, 1, 2, 3}));
  toggle_tab_pinned(state(), 2);
  EXPECT_EQ(order(), (std::vector<std::uint32_t>{4, 2, 1, 3}));
  // The block is 4, 2 and tab 1 already stands right behind it, so pinning it changes the flag but
  // not the order.
  toggle_tab_pinned(state(), 1);
  EXPECT_EQ(order(), (std::vector<std::uint32_t>{4, 2, 1, 3}));
  // Unpinning leaves 2 and 1 as the block, and tab 4 goes to index 2, the first place behind it.
  toggle_tab_pinned(state(), 4);  // the first of three pinned tabs
  EXPECT_EQ(order(), (std::vector<std::uint32_t>{2, 1, 4, 3}));
  EXPECT_FALSE(find_tab(state().window.tabs, 4)->pinned);
  EXPECT_EQ(state().window.active_tab, 4u);
}

TEST_F(TabOperationsTest, SelectingRelativeWrapsRound) {
  start_with_tabs(3);
  activate_tab(state(), 1);
  select_tab_relative(state(), -1);
  EXPECT_EQ(state().window.active_tab, 3u);
  select_tab_relative(state(), +1);
  EXPECT_EQ(state().window.active_tab, 1u);
  // Counted from index 0, the target is −7, and −7 + 9 = 2 is the third tab. The remainder
  // operator alone would give −1 in C++, so the wrap has to cope with negative values and with
  // steps longer than the strip.
  select_tab_relative(state(), -7);  // 1 − 7 wraps to the third
  EXPECT_EQ(state().window.active_tab, 3u);
  expect_only_active_visible();
}

TEST_F(TabOperationsTest, OperationsOnAnUnknownTabChangeNothing) {
  start_with_tabs(3);
  pin({1});
  const auto before = order();
  // The entries are plain function pointers, which only lambdas without captures convert to. That
  // is why each one takes the state as its argument.
  for (auto operation : std::initializer_list<void (*)(ShellState&)>{
           [](ShellState& s) { activate_tab(s, 42); },
           [](ShellState& s) { select_tab(s, 42); },
           [](ShellState& s) { close_tab(s, 42); },
           [](ShellState& s) { move_tab(s, 42, 0); },
           [](ShellState& s) { toggle_tab_pinned(s, 42); },
           [](ShellState& s) { set_tab_muted(s, 42); },
           [](ShellState& s) { duplicate_tab(s, 42); },
           [](ShellState& s) { open_url_in_new_tab(s, 42, "https://x.example/"); },
       }) {
    // The checks run after each operation, so a change cannot be hidden by a later operation that
    // undoes it.
    operation(state());
    EXPECT_EQ(order(), before);
    EXPECT_EQ(state().window.active_tab, 3u);
    EXPECT_TRUE(state().closed_tabs.empty());
    for (const Tab& tab : state().window.tabs) EXPECT_FALSE(tab.muted);
  }
  EXPECT_FALSE(platform_.fake_loop().exit_code());
}

TEST_F(TabOperationsTest, MutingFlipsTheTabAndItsPage) {
  start_with_tabs(2);
  set_tab_muted(state(), 1);
  EXPECT_TRUE(find_tab(state().window.tabs, 1)->muted);
  EXPECT_TRUE(tab_view(1).muted);
  EXPECT_FALSE(tab_view(2).muted);
  // Despite its name the call takes no wanted value: it flips the flag, so the second call
  // unmutes.
  set_tab_muted(state(), 1);
  EXPECT_FALSE(tab_view(1).muted);
  EXPECT_EQ(state().window.active_tab, 2u);
}

TEST_F(TabOperationsTest, ADuplicateSitsRightAfterItsTabAndLoadsItsAddressByKind) {
  start_with_tabs(3);
  // The upper-case scheme and the %20 show that the kind is recognised regardless of case while
  // the address is loaded without being rewritten.
  find_tab(state().window.tabs, 1)->url = "FILE:///tmp/Notes%20A.txt";
  duplicate_tab(state(), 1);
  ASSERT_EQ(state().window.tabs.size(), 4u);
  const Tab& file_copy = state().window.tabs[1];
  EXPECT_EQ(view_of(file_copy.webview).loaded_urls.back(), "FILE:///tmp/Notes%20A.txt");  // as it stands
  EXPECT_EQ(state().window.active_tab, file_copy.id);

  // The strip is now 1, copy, 2, 3, so tab 2 has moved from index 1 to index 2.
  duplicate_tab(state(), 2);
  const Tab& web_copy = state().window.tabs[3];  // after tab 2, which was at index 2
  EXPECT_EQ(web_copy.url, "https://t2.example/");
  EXPECT_EQ(view_of(web_copy.webview).loaded_urls.back(), "https://t2.example/");
  EXPECT_EQ(state().window.tabs[2].id, 2u);

  const CreatedTab private_tab = create_content_webview(state(), "https://secret.example/", true);
  duplicate_tab(state(), private_tab.id);
  EXPECT_TRUE(state().window.tabs.back().is_private);
}

TEST_F(TabOperationsTest, PagesOpenOnlyWebAddressesNextToThemAndFilesOnlyFromFiles) {
  start_with_tabs(3);
  // The surrounding spaces are trimmed before the address is judged and stored.
  open_url_in_new_tab(state(), 1, "  https://popup.example/x  ");
  ASSERT_EQ(state().window.tabs.size(), 4u);
  EXPECT_EQ(state().window.tabs[1].url, "https://popup.example/x");
  EXPECT_EQ(state().window.active_tab, state().window.tabs[1].id);

  for (const char* refused :
       {"about:blank", "javascript:alert(1)", "data:text/html,x", "", "qev:weather", "file:///etc/passwd"})
    open_url_in_new_tab(state(), 1, refused);
  EXPECT_EQ(state().window.tabs.size(), 4u);
  EXPECT_TRUE(platform_.questions.empty());

  // A mail address opens no tab either, but unlike the refused ones it reaches the user as a
  // question.
  open_url_in_new_tab(state(), 1, "mailto:a@example.org");
  EXPECT_EQ(state().window.tabs.size(), 4u);
  EXPECT_EQ(platform_.questions.size(), 1u);

  // A tab that shows a local file may open another.
  Tab& file_tab = *find_tab(state().window.tabs, 3);
  // Both flags are set by hand to put tab 3 on a file page. The same kind of address was refused
  // above for tab 1, so the opener's state decides. Tab 3 is last in the strip, which puts the new
  // tab at the back.
  file_tab.file_access->tracked = true;
  file_tab.file_access->on_file_page = true;
  open_url_in_new_tab(state(), 3, "file:///tmp/next.txt");
  ASSERT_EQ(state().window.tabs.size(), 5u);
  EXPECT_EQ(state().window.tabs.back().url, "file:///tmp/next.txt");
}

// A page's new window for a QEV address, as the engine reports it, opens the
// address in a tab right after the page's; the page's own tab keeps its page.
// A qev: text without the two slashes opens nothing.
TEST_F(TabOperationsTest, ANewWindowForAQevAddressOpensNextToItsOpenerAndLeavesItAlone) {
  start_with_tabs(3);
  // The count of loads so far is the baseline that later shows the opener's page was not
  // navigated.
  const std::size_t loads = tab_view(1).loaded_urls.size();
  tab_view(1).post_new_window("qev:weather", true);
  run();
  EXPECT_EQ(order(), (std::vector<std::uint32_t>{1, 2, 3}));

  tab_view(1).post_new_window("qev://weather", true);
  run();
  ASSERT_EQ(state().window.tabs.size(), 4u);
  const Tab& opened = state().window.tabs[1];
  // The id is copied so that the check after the lookup compares with a plain value and not
  // through a reference into the tab list.
  const std::uint32_t opened_id = opened.id;
  EXPECT_EQ(opened.url, "qev://weather");
  EXPECT_EQ(opened.qev_target, "weather");
  EXPECT_EQ(state().window.active_tab, opened.id);
  const auto others_keep_their_pages = [&] {
    // Index 1 is left out because it holds the opened tab. The others still have ids 1 to 3, from
    // which their first addresses can be rebuilt.
    for (const std::size_t at : {0u, 2u, 3u}) {
      const Tab& tab = state().window.tabs[at];
      EXPECT_EQ(tab.url, "https://t" + std::to_string(tab.id) + ".example/") << tab.id;
      EXPECT_FALSE(tab.qev_target) << tab.id;
    }
    EXPECT_EQ(tab_view(1).loaded_urls.size(), loads);
  };
  others_keep_their_pages();

  // The lookup's answer (none: no registry here) lands in the new tab only.
  run_workers();
  ASSERT_EQ(state().window.tabs.size(), 4u);
  EXPECT_EQ(state().window.tabs[1].id, opened_id);
  EXPECT_FALSE(state().window.tabs[1].loading);
  EXPECT_EQ(state().window.tabs[1].url, "qev://weather");
  others_keep_their_pages();
}

// A page that asks for twenty windows in the handler of one click gets one
// tab; the rest are refused as pop-ups without a click are, and offered on
// the page's list of them (the newest five). The user's next click gives it
// one more. Web and qev: addresses alike.
TEST_F(TabOperationsTest, OneActOfTheUsersGivesThePageOneNewTab) {
  start_with_tabs(2);
  const struct {
    std::uint32_t opener;
    const char* address;
  } cases[] = {{1, "https://popup.example/"}, {2, "qev://popup"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    // Counted afresh for each case, since the first case leaves two more tabs behind.
    const std::size_t tabs = state().window.tabs.size();
    const auto address = [&](int n) { return c.address + std::to_string(n); };
    // Request 0 starts the press and the other 19 are marked as belonging to it. All are queued
    // before run(), so they are handled in one go.
    for (int n = 0; n < 20; ++n) tab_view(c.opener).post_new_window(address(n), true, /*same_press=*/n > 0);
    run();
    ASSERT_EQ(state().window.tabs.size(), tabs + 1);
    // The opener is looked up by id because indexes shift: after the first case tab 2 stands at
    // index 3. The check against the end must come before the neighbour is read.
    const auto at = std::find_if(state().window.tabs.begin(), state().window.tabs.end(),
                                 [&](const Tab& tab) { return tab.id == c.opener; });
    ASSERT_NE(at + 1, state().window.tabs.end());
    EXPECT_EQ((at + 1)->url, address(0));
    // Requests 1 to 19 were refused, and the limit of five keeps 15 to 19, oldest first.
    EXPECT_EQ(find_tab(state().window.tabs, c.opener)->blocked_popups,
              (std::vector<std::string>{address(15), address(16), address(17), address(18), address(19)}));

    // Without the same-press mark this counts as a new click. It opens a tab, so the refused list
    // still ends with 19.
    tab_view(c.opener).post_new_window(address(20), true);
    run();
    EXPECT_EQ(state().window.tabs.size(), tabs + 2) << "the next click opened no tab";
    EXPECT_EQ(find_tab(state().window.tabs, c.opener)->blocked_popups.back(), address(19));
  }
}

TEST_F(TabOperationsTest, OpenedAddressesAreClassifiedOnTheirTrimmedLowerCasedForm) {
  struct Case {
    const char* url;
    OpenedUrlClass::Kind kind;
    const char* kept;
  } cases[] = {
      {" HTTPS://A.example/ ", OpenedUrlClass::OpenAsAddress, "HTTPS://A.example/"},
      {"qev://weather", OpenedUrlClass::OpenAsAddress, "qev://weather"},
      {"blob:https://a.example/1", OpenedUrlClass::OpenDirect, "blob:https://a.example/1"},
      {"blob:null/1", OpenedUrlClass::DoNotOpen, ""},
      {"File:///x", OpenedUrlClass::OpenLocalFile, "File:///x"},
      {"mailto:a@b", OpenedUrlClass::OpenElsewhere, "mailto:a@b"},
      {"vbscript:x", OpenedUrlClass::OpenElsewhere, "vbscript:x"},
      {"about:blank", OpenedUrlClass::DoNotOpen, ""},
      {"plain words", OpenedUrlClass::DoNotOpen, ""},
      {"   ", OpenedUrlClass::DoNotOpen, ""},
  };
  for (const Case& c : cases) {
    const OpenedUrlClass opened = classify_opened_url(c.url);
    EXPECT_EQ(opened.kind, c.kind) << c.url;
    EXPECT_EQ(opened.url, c.kept) << c.url;
  }
}

TEST_F(TabOperationsTest, ActivatingAnotherTabEndsAPagesFullscreen) {
  start_with_tabs(2);
  // The request has to come from tab 2, the active one, because a background tab is not given
  // fullscreen.
  post(user_event::TabRequestEvent{tab_request::Fullscreen{true}, 2});
  ASSERT_EQ(state().window.page_fullscreen_tab, 2u);
  ASSERT_TRUE(native_of(state().window).fullscreen);
  // Scripts run while the tab was loading or entering fullscreen are cleared, so the last check
  // sees only what the switch itself runs.
  tab_view(2).evaluated.clear();
  activate_tab(state(), 1);
  EXPECT_FALSE(state().window.page_fullscreen_tab);
  EXPECT_FALSE(native_of(state().window).fullscreen);
  EXPECT_FALSE(state().window.fullscreen);
  // The page learns of the end through this one message on its channel, while the window's own
  // state is already restored.
  EXPECT_EQ(deliveries_on(2, kLeaveFullscreenChannel), 1);
  // Nothing is run in the page for it: that would lend the page a gesture.
  EXPECT_TRUE(tab_view(2).evaluated.empty());
}

}  // namespace
}  // namespace velmorin
