// Strict reading of message arguments and the guard on a page moving its tab.

#include "shell/chrome/message_parsing.h"

#include <gtest/gtest.h>

#include "shell/chrome/chrome_message.h"
#include "shell/core/tab.h"

namespace velmorin {
namespace {

// One leading plus is accepted, but signs for negatives, spaces and trailing characters are
// refused rather than skipped. 4294967295 is the largest 32-bit value; one more must fail instead
// of wrapping round to 0.
TEST(MessageIds, AcceptOnlyPlainUnsignedDecimals) {
  const struct {
    const char* text;
    std::optional<std::uint32_t> id;
  } cases[] = {
      {"5", 5},
      {"+5", 5},
      {"0", 0},
      {"4294967295", 4294967295u},
      {"-5", std::nullopt},
      {" 5", std::nullopt},
      {"5x", std::nullopt},
      {"4294967296", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"++5", std::nullopt},
      {"5 ", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_message_id(c.text), c.id) << c.text;
  // An index has the 64-bit range, so its limit is 2^64 - 1, far above that of an id.
  EXPECT_EQ(parse_message_index("18446744073709551615"), 18446744073709551615ull);
  EXPECT_EQ(parse_message_index("18446744073709551616"), std::nullopt);
}

TEST(ChromeMessages, ParseExactlyAndKeepTheirArgumentAsSent) {
  using namespace chrome_message;
  struct Case {
    std::string_view text;
    // No value means the whole message is refused. That differs from a message holding an empty
    // position, such as TabMenu{4, std::nullopt}, which is still carried out.
    std::optional<ChromeMessage> expected;
  };
  // How a bad argument is treated depends on the command. A bad tab id refuses the message, as in
  // "tab-close:" or "tab-menu:x:1,2", while an unreadable "site-info" number falls back to 120.
  // Free text may be empty, as in "nav:" or "find:", but "key:" may not. An empty "new-tab-area:"
  // is valid, yet a zero width or a wrong count of numbers is refused.
  const Case cases[] = {
      {"ready", Ready{}},
      {"Ready", std::nullopt},
      {"ready ", std::nullopt},
      {"reload", Reload{}},
      {"tab-new", NewTab{}},
      {"account", Account{}},
      {"back", GoBackForward{-1}},
      {"forward", GoBackForward{+1}},
      {"bookmark", ToggleBookmark{}},
      {"find-next", FindAgain{true}},
      {"find-prev", FindAgain{false}},
      {"find-close", FindClose{}},
      {"zoom-reset", ZoomReset{}},
      {"zoom-reset ", std::nullopt},
      {"address-focused", AddressFocused{}},
      {"address-focused:1", std::nullopt},
      {"win:resize:n", WindowMessage{"resize:n"}},
      {"win:", WindowMessage{""}},
      {"nav:  Example.COM ", Navigate{"  Example.COM "}},
      {"nav:", Navigate{""}},
      {"tab-select:+5", SelectTab{5}},
      {"tab-select:-5", std::nullopt},
      {"tab-select: 5", std::nullopt},
      {"tab-select:5x", std::nullopt},
      {"tab-select:4294967296", std::nullopt},
      {"tab-close:7", CloseTab{7}},
      {"tab-close:", std::nullopt},
      {"tab-mute:3", MuteTab{3}},
      {"tab-mute:3.0", std::nullopt},
      {"tab-move:7:2", MoveTab{7, 2}},
      {"tab-move:7", std::nullopt},
      {"tab-move:7:-1", std::nullopt},
      {"tab-move::2", std::nullopt},
      {"tab-move:7:2:1", std::nullopt},
      {"tab-menu:4:10.5,20", TabMenu{4, Point{10.5, 20}}},
      {"tab-menu:4:here", TabMenu{4, std::nullopt}},  // at the pointer
      {"tab-menu:4", std::nullopt},
      {"tab-menu:x:1,2", std::nullopt},
      {"dropped:HTTPS://a.test/x?y", Dropped{"HTTPS://a.test/x?y"}},
      {"dropped:", Dropped{""}},
      {"site-info:300", SiteInfo{300}},
      {"site-info:left", SiteInfo{120}},
      {"site-info:-3", SiteInfo{120}},
      {"site-info:4294967296", SiteInfo{120}},
      {"site-info:0", SiteInfo{0}},
      {"site-info:", SiteInfo{120}},
      {"site-info:12px", SiteInfo{120}},
      {"site-info: 12", SiteInfo{120}},
      {"popups-menu:12,34", PopupsMenu{Point{12, 34}}},
      {"popups-menu:12", PopupsMenu{std::nullopt}},
      {"menu:900,40", AppMenu{Point{900, 40}}},
      {"menu:here", AppMenu{std::nullopt}},
      {"menu:1e3,-2.5", AppMenu{Point{1000, -2.5}}},
      {"suggest:exa", Suggest{"exa"}},
      {"find:abc", Find{"abc"}},
      {"find:", Find{""}},
      {"key:newtab", Key{"newtab"}},
      {"key:", std::nullopt},
      {"Key:newtab", std::nullopt},
      {"", std::nullopt},
      {"tab-selected:1", std::nullopt},
      {"new-tab-area:212.5,8,28,28", NewTabArea{Rect{212.5, 8, 28, 28}}},
      {"new-tab-area:", NewTabArea{std::nullopt}},  // not drawn
      {"new-tab-area:212,8,0,28", std::nullopt},
      {"new-tab-area:212,8,28", std::nullopt},
      {"new-tab-area:212,8,28,28,1", std::nullopt},
      {"new-tab-area:212,8,28,nan", std::nullopt},
      {"new-tab-area:212,,28,28", std::nullopt},
  };
  // Comparing whole optionals checks the message type as well as its fields, so FindAgain{true}
  // and FindAgain{false} stay distinct. The streamed text names the failing row.
  for (const Case& c : cases) EXPECT_EQ(parse_chrome_message(c.text), c.expected) << c.text;
}

TEST(ChromeMessages, PositionsThatAreNoFiniteNumberOpenAtThePointer) {
  using chrome_message::AppMenu;
  // Each coordinate that is not a finite double leaves the whole position out.
  for (std::string_view bad : {"nan", "NaN", "inf", "-inf", "infinity", "1e400", "-1e400", "+5", " 5", "5 ",
                               "0x10", "5px", "", "1,2"}) {
    // Each bad value is tried as x and as y, so a parser that checks just one of them fails. The
    // entry "1,2" makes "menu:1,2,40", three numbers where two are needed.
    const std::string first = "menu:" + std::string(bad) + ",40";
    const std::string second = "menu:40," + std::string(bad);
    EXPECT_EQ(parse_chrome_message(first), ChromeMessage(AppMenu{std::nullopt})) << first;
    EXPECT_EQ(parse_chrome_message(second), ChromeMessage(AppMenu{std::nullopt})) << second;
    // Coordinates are stricter than ids about a sign: "+5" is refused here but accepted by
    // parse_message_id.
    EXPECT_EQ(parse_message_coordinate(bad), std::nullopt) << bad;
  }
  EXPECT_EQ(parse_message_coordinate("-0.5"), -0.5);
  // This is the largest finite double, so the overflow check that refuses 1e400 must not refuse
  // it.
  EXPECT_EQ(parse_message_coordinate("1.7976931348623157e308"), 1.7976931348623157e308);
}

TEST(ConsolePanelMessages, OnlyCodeCommandsAndWindowMessages) {
  struct Case {
    std::string_view text;
    std::optional<ConsolePanelMessage> expected;
  };
  // Keys and window messages reuse the chrome's types, but "ready" must give
  // console_message::Ready, not the chrome's Ready. Empty code is accepted while an empty key is
  // refused, as in the chrome.
  const Case cases[] = {
      {"shell-eval:1+1", console_message::Evaluate{"1+1"}},
      {"shell-eval:", console_message::Evaluate{""}},
      {"key:devconsole", chrome_message::Key{"devconsole"}},
      {"key:", std::nullopt},
      {"win:resize:n", chrome_message::WindowMessage{"resize:n"}},
      {"ready", console_message::Ready{}},
      {"ready ", std::nullopt},
      {"nav:https://a.example/", std::nullopt},  // the chrome's vocabulary is not the panel's
      {"tab-close:1", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_console_panel_message(c.text), c.expected) << c.text;
}

TEST(SplitAtDelimiter, SplitsAtTheFirstOccurrence) {
  // Only the first colon splits, so "7:3:x" gives "7" and "3:x", and later colons stay in the
  // second part.
  auto parts = split_at_delimiter("7:3:x", ':');
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->first, "7");
  EXPECT_EQ(parts->second, "3:x");
  EXPECT_FALSE(split_at_delimiter("73", ':'));
  // A lone delimiter gives two empty parts, which callers can tell from a missing delimiter, where
  // there is no result at all.
  parts = split_at_delimiter(":", ':');
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->first, "");
  EXPECT_EQ(parts->second, "");
}

TEST(PageMayNavigateTab, OnlyWhileTheShellPageOrTheStopNoticeIsShown) {
  std::vector<Tab> tabs(1);
  tabs[0].id = 3;
  tabs[0].load_serial = 9;
  // With a load_serial but no page_serial, nothing says the shell's own page is shown, so the
  // request is refused.
  EXPECT_FALSE(page_may_navigate_tab("go:x", tabs, 3));
  tabs[0].page_serial = 8;  // the shell page is gone: a newer load started
  EXPECT_FALSE(page_may_navigate_tab("go:x", tabs, 3));
  // Now page_serial equals load_serial, both 9, and the text is handed back unchanged. Tab id 4 is
  // not in the list, so the same request for it is refused.
  tabs[0].page_serial = 9;
  EXPECT_EQ(page_may_navigate_tab("go:x", tabs, 3), "go:x");
  EXPECT_FALSE(page_may_navigate_tab("go:x", tabs, 4));
  tabs[0].page_serial.reset();
  // The stop notice permits the move by itself: page_serial was just cleared, yet the text passes
  // again.
  tabs[0].https_stop_url = "http://plain.example/";
  EXPECT_EQ(page_may_navigate_tab("go:x", tabs, 3), "go:x");

  // The flag alone decides: true returns the string, false returns nothing even though a string
  // was given.
  EXPECT_EQ(take_optional_string("a", true), "a");
  EXPECT_FALSE(take_optional_string("a", false));
}

}  // namespace
}  // namespace velmorin
