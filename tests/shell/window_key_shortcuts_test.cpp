// Shortcuts typed where the keyboard bridge does not run: the window names
// them as the bridge does, and runs them.

#include "shell/chrome/window_key_shortcuts.h"

#include <regex>

#include "shell/core/assets.h"
#include "shell_fixture.h"

namespace velmorin {
namespace {

WindowKeyPressed ctrl(std::string key, bool shift = false) {
  return WindowKeyPressed{std::move(key), true, shift, false, false};
}

TEST(WindowKeyShortcuts, NameTheKeysAsTheBridgeDoes) {
  struct Case {
    WindowKeyPressed press;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {ctrl("t"), "newtab"},
      {ctrl("T", true), "reopentab"},
      {ctrl("w", true), "closetab"},
      {ctrl("2"), "tab2"},
      {ctrl("9"), "tab9"},
      {ctrl("0"), "zoomreset"},
      {ctrl("p"), "print"},
      {ctrl("P", true), std::nullopt},
      {ctrl("k"), "ask"},
      {ctrl("?", true), "shortcuts"},
      {ctrl("Tab"), "nexttab"},
      {ctrl("Tab", true), "prevtab"},
      {WindowKeyPressed{"F5", false, false, false, false}, "reload"},
      {WindowKeyPressed{"F11", false, false, false, false}, "fullscreen"},
      {WindowKeyPressed{"F12", false, false, false, false}, "devconsole"},
      {WindowKeyPressed{"ArrowLeft", false, false, true, false}, "back"},
      {WindowKeyPressed{"ArrowRight", false, false, true, false}, "forward"},
      // What the bridge leaves to the page.
      {WindowKeyPressed{"t", false, false, false, false}, std::nullopt},
      {WindowKeyPressed{"t", true, false, false, true}, std::nullopt},
      {WindowKeyPressed{"t", true, false, true, false}, std::nullopt},
      // The bridge's by the key's place, which the window does not know.
      {WindowKeyPressed{"i", true, false, true, false}, std::nullopt},
      {ctrl("F5"), std::nullopt},
      {WindowKeyPressed{"Tab", true, false, true, false}, std::nullopt},
      {WindowKeyPressed{"ArrowLeft", true, false, true, false}, std::nullopt},
      {ctrl(""), std::nullopt},
      // The bridge posts Escape and lets it on: it comes here from every
      // document the bridge runs in.
      {WindowKeyPressed{"Escape", false, false, false, false}, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(shortcut_of_window_key(c.press), c.expected)
        << c.press.key << (c.press.ctrl ? " ctrl" : "") << (c.press.shift ? " shift" : "")
        << (c.press.alt ? " alt" : "") << (c.press.meta ? " meta" : "");
}

// Every row of the bridge's table of Ctrl keys, with and without Shift.
TEST(WindowKeyShortcuts, AgreeWithEveryRowOfTheBridgesTable) {
  const std::string bridge(embedded_asset("keyboard_bridge.js"));
  const auto start = bridge.find("var modTable = {");
  const auto end = bridge.find("};", start);
  ASSERT_NE(start, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  const std::string table = bridge.substr(start, end - start);
  const std::regex row(R"('(.)': *(?:'(\w+)'|\['(\w+)', *'(\w+)'\]))");
  int rows = 0;
  for (auto it = std::sregex_iterator(table.begin(), table.end(), row); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    const std::string key = m[1];
    const std::string plain = m[2].matched ? m[2].str() : m[3].str();
    const std::string shifted = m[2].matched ? m[2].str() : m[4].str();
    EXPECT_EQ(shortcut_of_window_key(ctrl(key)), plain) << key;
    EXPECT_EQ(shortcut_of_window_key(ctrl(key, true)), shifted) << key;
    ++rows;
  }
  // Every row was read.
  int keys = 0;
  for (auto at = table.find("':"); at != std::string::npos; at = table.find("':", at + 1)) ++keys;
  EXPECT_GT(rows, 0);
  EXPECT_EQ(rows, keys);
}

class WindowKeys : public ShellTest {};

TEST_F(WindowKeys, AShortcutThatReachesTheWindowRunsAndEscapeDoesNot) {
  start({"https://one.example/"});
  native_of(state().window).emit(ctrl("t"));
  run();
  EXPECT_EQ(state().window.tabs.size(), 2u);

  state().window.find_open = true;
  native_of(state().window).emit(WindowKeyPressed{"Escape", false, false, false, false});
  run();
  EXPECT_TRUE(state().window.find_open);
}

}  // namespace
}  // namespace velmorin
