// Strict reading of message arguments and the guard on a page moving its tab.

#include "shell/chrome/message_parsing.h"

#include <gtest/gtest.h>

#include "shell/chrome/chrome_message.h"
#include "shell/core/tab.h"

namespace velmorin {
namespace {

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
  EXPECT_EQ(parse_message_index("18446744073709551615"), 18446744073709551615ull);
  EXPECT_EQ(parse_message_index("18446744073709551616"), std::nullopt);
}

TEST(ChromeMessages, ParseExactlyAndKeepTheirArgumentAsSent) {
  using namespace chrome_message;
  struct Case {
    std::string_view text;
    std::optional<ChromeMessage> expected;
  };
  const auto same = [](const ChromeMessage& a, const ChromeMessage& b) {
    if (a.index() != b.index()) return false;
    if (auto* w = std::get_if<WindowMessage>(&a)) return w->rest == std::get<WindowMessage>(b).rest;
    if (auto* n = std::get_if<Navigate>(&a)) return n->text == std::get<Navigate>(b).text;
    if (auto* t = std::get_if<SelectTab>(&a)) return t->tab == std::get<SelectTab>(b).tab;
    if (auto* d = std::get_if<Dropped>(&a)) return d->address == std::get<Dropped>(b).address;
    return true;
  };
  const Case cases[] = {
      {"ready", Ready{}},
      {"Ready", std::nullopt},
      {"ready ", std::nullopt},
      {"win:resize:n", WindowMessage{"resize:n"}},
      {"win:", WindowMessage{""}},
      {"nav:  Example.COM ", Navigate{"  Example.COM "}},
      {"tab-select:+5", SelectTab{5}},
      {"tab-select:-5", std::nullopt},
      {"tab-select: 5", std::nullopt},
      {"tab-select:5x", std::nullopt},
      {"tab-select:4294967296", std::nullopt},
      {"dropped:HTTPS://a.test/x?y", Dropped{"HTTPS://a.test/x?y"}},
      {"key:", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto parsed = parse_chrome_message(c.text);
    ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.text;
    if (parsed) {
      EXPECT_TRUE(same(*parsed, *c.expected)) << c.text;
    }
  }
}

TEST(SplitAtDelimiter, SplitsAtTheFirstOccurrence) {
  auto parts = split_at_delimiter("7:3:x", ':');
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->first, "7");
  EXPECT_EQ(parts->second, "3:x");
  EXPECT_FALSE(split_at_delimiter("73", ':'));
  parts = split_at_delimiter(":", ':');
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->first, "");
  EXPECT_EQ(parts->second, "");
}

TEST(PageMayNavigateTab, OnlyWhileTheShellPageOrTheStopNoticeIsShown) {
  std::vector<Tab> tabs(1);
  tabs[0].id = 3;
  tabs[0].load_serial = 9;
  EXPECT_FALSE(page_may_navigate_tab("go:x", tabs, 3));
  tabs[0].page_serial = 8;  // the shell page is gone: a newer load started
  EXPECT_FALSE(page_may_navigate_tab("go:x", tabs, 3));
  tabs[0].page_serial = 9;
  EXPECT_EQ(page_may_navigate_tab("go:x", tabs, 3), "go:x");
  EXPECT_FALSE(page_may_navigate_tab("go:x", tabs, 4));
  tabs[0].page_serial.reset();
  tabs[0].https_stop_url = "http://plain.example/";
  EXPECT_EQ(page_may_navigate_tab("go:x", tabs, 3), "go:x");

  EXPECT_EQ(take_optional_string("a", true), "a");
  EXPECT_FALSE(take_optional_string("a", false));
}

}  // namespace
}  // namespace velmorin
