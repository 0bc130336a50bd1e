// The browser's shortcuts, taken by the window before any page has the key.

#include "shell/window/window_key_shortcuts.h"

#include "shell_fixture.h"

namespace velmorin {
namespace {

// All off by default, so a test names just the modifiers that are held.
struct Mods {
  bool ctrl = false, shift = false, alt = false, meta = false;
};

// The key is the character typed, the code the physical key. Most shortcuts go by the key, so the
// code may stay empty.
WindowKeyPressed press(std::string key, Mods mods = {}, std::string code = {}) {
  return WindowKeyPressed{std::move(key), mods.ctrl, mods.shift, mods.alt, mods.meta, std::move(code)};
}

constexpr Mods kCtrl{.ctrl = true};
constexpr Mods kCtrlShift{.ctrl = true, .shift = true};
constexpr Mods kCtrlAlt{.ctrl = true, .alt = true};
constexpr Mods kAlt{.alt = true};
constexpr Mods kShift{.shift = true};
constexpr Mods kMeta{.meta = true};

// An empty result means that the key belongs to the page. The table lists both sides, because a
// shortcut matched too widely would take keys away from web pages.
TEST(WindowKeyShortcuts, NameEveryShortcutAndLeaveOtherKeysToThePage) {
  struct Case {
    WindowKeyPressed press;
    std::optional<std::string> expected;
  };
  // Shift is already part of the typed key: Ctrl+Shift with "T" reopens a tab, and "?", "+" and
  // "_" have rows of their own. The modifiers must fit the row as well, so Ctrl+Shift+P is the
  // page's although Ctrl+P prints. The developer console goes by the code "KeyI", since with
  // Ctrl+Alt the typed character depends on the layout; the same modifiers on "KeyT" give nothing.
  const Case cases[] = {
      {press("t", kCtrl), "newtab"},
      {press("T", kCtrlShift), "reopentab"},
      {press("n", kCtrl), "newwindow"},
      {press("N", kCtrlShift), "privatewindow"},
      {press("w", kCtrl), "closetab"},
      {press("W", kCtrlShift), "closetab"},
      {press("l", kCtrl), "focusurl"},
      {press("r", kCtrl), "reload"},
      {press("f", kCtrl), "find"},
      {press("p", kCtrl), "print"},
      {press("d", kCtrl), "bookmark"},
      {press("j", kCtrl), "downloads"},
      {press("h", kCtrl), "history"},
      {press(",", kCtrl), "settings"},
      {press("/", kCtrl), "shortcuts"},
      {press("?", kCtrlShift), "shortcuts"},
      {press("q", kCtrl), "quit"},
      {press("=", kCtrl), "zoomin"},
      {press("+", kCtrlShift), "zoomin"},
      {press("-", kCtrl), "zoomout"},
      {press("_", kCtrlShift), "zoomout"},
      {press("0", kCtrl), "zoomreset"},
      {press("1", kCtrl), "tab1"},
      {press("9", kCtrl), "tab9"},
      // Ctrl+K asks, on every page: only the browser's own answers page
      // hands it to its question field (the command's own rule).
      {press("k", kCtrl), "ask"},
      {press("Tab", kCtrl), "nexttab"},
      {press("Tab", kCtrlShift), "prevtab"},
      {press("i", kCtrlAlt, "KeyI"), "devconsole"},
      {press("I", {.ctrl = true, .shift = true, .alt = true}, "KeyI"), "devconsole"},
      // AltGr, as Ctrl+Alt, types another character on the same key.
      {press("\xc4\xb1", kCtrlAlt, "KeyI"), "devconsole"},
      {press("F5"), "reload"},
      {press("F5", kShift), "reload"},
      {press("F11"), "fullscreen"},
      {press("F12"), "devconsole"},
      {press("ArrowLeft", kAlt), "back"},
      {press("ArrowRight", kAlt), "forward"},
      {press("ArrowLeft", {.alt = true, .meta = true}), "back"},
      {press("Escape"), "escape"},
      {press("Escape", kShift), "escape"},
      {press("Escape", kAlt), "escape"},
      // The page's: keys without a row, Ctrl+Shift+P, Ctrl with F-keys, Ctrl+Alt
      // (AltGr) with a row's key, Meta with Ctrl, the modifiers' rows without Ctrl.
      {press("t"), std::nullopt},
      {press("T", kShift), std::nullopt},
      {press("t", kAlt), std::nullopt},
      {press("t", kMeta), std::nullopt},
      {press("t", {.ctrl = true, .meta = true}), std::nullopt},
      {press("t", kCtrlAlt, "KeyT"), std::nullopt},
      {press("0", kCtrlAlt), std::nullopt},
      {press("i", kCtrl, "KeyI"), std::nullopt},
      {press("i", kAlt, "KeyI"), std::nullopt},
      {press("P", kCtrlShift), std::nullopt},
      {press("!", kCtrlShift), std::nullopt},
      {press("c", kCtrl), std::nullopt},
      {press("v", kCtrl), std::nullopt},
      {press("z", kCtrl), std::nullopt},
      {press("a", kCtrl), std::nullopt},
      {press("F5", kCtrl), std::nullopt},
      {press("Escape", kCtrl), std::nullopt},
      {press("Tab"), std::nullopt},
      {press("Tab", kShift), std::nullopt},
      {press("Tab", kCtrlAlt), std::nullopt},
      {press("ArrowLeft"), std::nullopt},
      {press("ArrowLeft", kCtrl), std::nullopt},
      {press("ArrowLeft", kCtrlAlt), std::nullopt},
      {press("ArrowRight", kShift), std::nullopt},
      {press("", kCtrl), std::nullopt},
      {press(""), std::nullopt},
  };
  // The message spells out key, modifiers and code, as the table has too many similar rows to tell
  // a failing one otherwise.
  for (const Case& c : cases)
    EXPECT_EQ(shortcut_of_window_key(c.press), c.expected)
        << c.press.key << (c.press.ctrl ? " ctrl" : "") << (c.press.shift ? " shift" : "")
        << (c.press.alt ? " alt" : "") << (c.press.meta ? " meta" : "") << " " << c.press.code;
}

// A shortcut never reaches the page, Escape does too, every other key only.
TEST(WindowKeyShortcuts, KeepShortcutsFromThePageButEscape) {
  // A plain shortcut is taken whole: the window runs it and the page does not see the key.
  EXPECT_EQ(capture_of_window_key(press("w", kCtrl)), KeyCapture::Take);
  EXPECT_EQ(capture_of_window_key(press("Tab", kCtrlShift)), KeyCapture::Take);
  EXPECT_EQ(capture_of_window_key(press("ArrowLeft", kAlt)), KeyCapture::Take);
  // Escape is reported to the window and still passed on, because a page may have something of its
  // own to close.
  EXPECT_EQ(capture_of_window_key(press("Escape")), KeyCapture::ReportAndPassOn);
  // Both commands that open a window, Ctrl+N and Ctrl+Shift+N, get a capture of their own instead
  // of the plain Take.
  EXPECT_EQ(capture_of_window_key(press("n", kCtrl)), KeyCapture::TakeThenHold);
  EXPECT_EQ(capture_of_window_key(press("N", kCtrlShift)), KeyCapture::TakeThenHold);
  // Copying has no row in the shortcut table, so the key goes on to the page untouched.
  EXPECT_EQ(capture_of_window_key(press("c", kCtrl)), KeyCapture::PassOn);
  EXPECT_EQ(capture_of_window_key(press("Tab")), KeyCapture::PassOn);
  EXPECT_EQ(capture_of_window_key(press("x")), KeyCapture::PassOn);
}

// Undo and redo go to the page first; the engine's come after, where the
// page leaves them. With Alt or Meta they are no undo.
TEST(WindowKeyShortcuts, PassUndoAndRedoOnToThePageFirst) {
  struct Case {
    WindowKeyPressed press;
    KeyCapture expected;
  };
  // Redo has two forms, Ctrl+Shift+Z and Ctrl+Y. Adding Shift to the second makes it an ordinary
  // key again, and so does Alt or Meta with either letter.
  const Case cases[] = {
      {press("z", kCtrl), KeyCapture::PassOnThenUndo},
      {press("Z", kCtrlShift), KeyCapture::PassOnThenRedo},
      {press("y", kCtrl), KeyCapture::PassOnThenRedo},
      {press("Y", kCtrlShift), KeyCapture::PassOn},
      {press("z"), KeyCapture::PassOn},
      {press("z", kCtrlAlt), KeyCapture::PassOn},
      {press("z", {.ctrl = true, .meta = true}), KeyCapture::PassOn},
      {press("y", kAlt), KeyCapture::PassOn},
  };
  for (const Case& c : cases)
    EXPECT_EQ(capture_of_window_key(c.press), c.expected)
        << c.press.key << (c.press.ctrl ? " ctrl" : "") << (c.press.shift ? " shift" : "")
        << (c.press.alt ? " alt" : "") << (c.press.meta ? " meta" : "");
}

class WindowKeys : public ShellTest {};

// A key takes two steps: the window asks the capture function at once what to do with it, and the
// press then arrives as an event that runs the command. Both have to agree on what a shortcut is,
// so the test goes through each.
TEST_F(WindowKeys, TheMainWindowTakesTheShortcutsAndRunsThemAndEscape) {
  start({"https://one.example/"});
  // The function the shell handed over when it created the window, not a copy made for the test.
  const auto& capture = native_of(state().window).options.capture_key;
  // Calling an empty function would throw, so the test stops here if none was set.
  ASSERT_TRUE(capture);
  EXPECT_EQ(capture(press("t", kCtrl)), KeyCapture::Take);

  // Emitting skips the capture step and delivers the press as the window would report it.
  native_of(state().window).emit(press("t", kCtrl));
  run();
  EXPECT_EQ(state().window.tabs.size(), 2u);

  // Set directly, since only the closing is tested: Escape has to reach the shell as a command
  // even though the page gets the key too.
  state().window.find_open = true;
  native_of(state().window).emit(press("Escape"));
  run();
  EXPECT_FALSE(state().window.find_open);
}

}  // namespace
}  // namespace velmorin
