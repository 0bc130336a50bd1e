// What the chrome page's and the console panel's messages make the shell do,
// on the fake backend.

#include "shell/chrome/chrome_messages.h"

#include <algorithm>
#include <functional>

#include "base/escape.h"
#include "platform/fake/fake_platform.h"
#include "shell/chrome/commands.h"
#include "shell/tabs/tab_operations.h"
#include "shell/tabs/tabs.h"
#include "shell/window/windows.h"
#include "shell_fixture.h"
#include "storage/storage.h"

namespace velmorin {
namespace {

class ChromeMessagesTest : public ShellTest {
 protected:
  void chrome_says(const std::string& text) { post(user_event::ChromeMessage{text, state().window.id}); }
  void panel_says(const std::string& text) { post(user_event::ConsolePanelMessage{text, state().window.id}); }

  // The tabs of the current window as (id, active, muted, pinned) in strip order.
  std::vector<std::tuple<std::uint32_t, bool, bool, bool>> strip() {
    std::vector<std::tuple<std::uint32_t, bool, bool, bool>> tabs;
    for (const Tab& tab : state().window.tabs)
      tabs.emplace_back(tab.id, tab.id == state().window.active_tab, tab.muted, tab.pinned);
    return tabs;
  }

  bool chrome_ran(std::string_view script) {
    const auto& evaluated = chrome().evaluated;
    return std::any_of(evaluated.begin(), evaluated.end(), [&](const FakeWebView::Evaluated& e) {
      return e.script.find(script) != std::string::npos;
    });
  }
};

TEST_F(ChromeMessagesTest, TheMenuOpensLeftOfItsButtonOrAtThePointerAndTakesTheWindow) {
  start({"https://one.example/"});
  post(user_event::OpenWindow{std::string("https://two.example/"), false});
  state().app_menu = platform_.create_menu({MenuEntry::item("new-tab", "New tab")});
  auto& menu = static_cast<FakeMenu&>(*state().app_menu);
  struct Case {
    std::string message;
    std::optional<Point> shown_at;
  } cases[] = {
      {"menu:900,40", Point{650, 40}}, {"menu:100,40", Point{0, 40}},   {"menu:here", std::nullopt},
      {"menu:nan,40", std::nullopt},   {"menu:1e999,40", std::nullopt},
  };
  for (const Case& c : cases) {
    state().focused_window_id = 2;
    post(user_event::ChromeMessage{c.message, 1});  // the first window's chrome
    ASSERT_FALSE(menu.shown.empty()) << c.message;
    EXPECT_EQ(menu.shown.back().position, c.shown_at) << c.message;
    EXPECT_EQ(menu.shown.back().window, native_of(*window_with_id(1)).id()) << c.message;
    EXPECT_EQ(state().focused_window_id, 1u) << c.message;  // the chosen command goes there
  }
}

TEST_F(ChromeMessagesTest, TheNewTabButtonOpensAnActiveNewTabAndFocusesTheAddressField) {
  start({"https://one.example/"});
  chrome_says("ready");
  const int focus_before = chrome().focus_count;
  chrome().evaluated.clear();
  chrome_says("tab-new");
  ASSERT_EQ(state().window.tabs.size(), 2u);
  const Tab& added = state().window.tabs.back();
  EXPECT_EQ(state().window.active_tab, added.id);
  EXPECT_GT(chrome().focus_count, focus_before);
  EXPECT_EQ(chrome().evaluated.back().script, "window.__focusUrl&&__focusUrl();");
  chrome_says("drawn:" + std::to_string(added.id));
  EXPECT_EQ(added.url, "about:newtab");
  // The keyboard's command is the same one.
  chrome_says("key:newtab");
  EXPECT_EQ(state().window.tabs.size(), 3u);
}

// The window answers clicks on the new-tab button itself, where the chrome
// says the button is drawn and only while the chrome shows.
TEST_F(ChromeMessagesTest, TheWindowAnswersClicksOnTheNewTabButtonWhereTheChromeDrawsIt) {
  start({"https://one.example/"});
  chrome_says("ready");
  FakeWindow& native = native_of(state().window);
  EXPECT_EQ(native.press_area, std::nullopt);
  chrome_says("new-tab-area:212,8,28,28");
  EXPECT_EQ(native.press_area, (Rect{212, 8, 28, 28}));

  native.emit(WindowAreaClicked{});
  run();
  ASSERT_EQ(state().window.tabs.size(), 2u);
  EXPECT_EQ(state().window.active_tab, state().window.tabs.back().id);

  // Full screen hides the chrome's strip: its clicks are the page's.
  chrome_says("key:fullscreen");
  EXPECT_EQ(native.press_area, std::nullopt);
  chrome_says("key:fullscreen");
  EXPECT_EQ(native.press_area, (Rect{212, 8, 28, 28}));
  // A button said to reach below the chrome is cut at its edge.
  chrome_says("new-tab-area:212,70,28,28");
  EXPECT_EQ(native.press_area, (Rect{212, 70, 28, 14}));
  chrome_says("new-tab-area:");
  EXPECT_EQ(native.press_area, std::nullopt);
}

// A new tab is in the strip before its view takes the window and its page
// starts: both hold the window's drawing, so they wait until the chrome has
// drawn the tab and the window has shown that frame. The tab shown before
// stays in view meanwhile.
TEST_F(ChromeMessagesTest, ANewTabsViewAndPageWaitUntilTheChromeHasDrawnIt) {
  start({"https://one.example/"});
  chrome_says("ready");
  const std::uint32_t first = state().window.active_tab;
  const auto new_tab = [&] {
    chrome().evaluated.clear();
    chrome_says("tab-new");
    const std::uint32_t id = state().window.tabs.back().id;
    EXPECT_EQ(state().window.active_tab, id);
    EXPECT_TRUE(std::ranges::any_of(chrome().evaluated, [&](const auto& e) {
      return e.script.find("__afterDraw(" + std::to_string(id) + ")") != std::string::npos;
    })) << "the chrome was not asked to say when it has drawn the tab";
    return id;
  };
  const auto has_view = [&](std::uint32_t id) {
    return find_tab(state().window.tabs, id)->webview != nullptr;
  };
  const auto shown = [&](std::uint32_t id) { return has_view(id) && tab_view(id).visible; };
  const auto url_of = [&](std::uint32_t id) { return find_tab(state().window.tabs, id)->url; };

  // The chrome says it has drawn the tab: the window shows that frame, then
  // the tab's view takes the window and its page loads.
  std::uint32_t id = new_tab();
  EXPECT_FALSE(has_view(id)) << "the view was built with the strip's change";
  EXPECT_TRUE(shown(first));
  chrome_says("drawn:" + std::to_string(id + 1));  // another tab's drawing starts nothing
  EXPECT_FALSE(has_view(id));
  const int frames = native_of(state().window).frames_waited_for;
  const int chrome_focus = chrome().focus_count;
  chrome_says("drawn:" + std::to_string(id));
  // The address field keeps the keys: a person may be typing there already.
  EXPECT_EQ(tab_view(id).focus_count, 0);
  EXPECT_EQ(chrome().focus_count, chrome_focus);
  EXPECT_EQ(native_of(state().window).frames_waited_for, frames + 1);
  EXPECT_TRUE(shown(id));
  EXPECT_FALSE(shown(first));
  EXPECT_EQ(url_of(id), "about:newtab");
  EXPECT_TRUE(tab_view(id).loaded_urls.empty());
  EXPECT_EQ(tab_view(id).loaded_html.size(), 1u);

  // A chrome that never says: the tab starts after a short while all the same.
  id = new_tab();
  EXPECT_FALSE(shown(id));
  platform_.fake_loop().advance(std::chrono::milliseconds(399));
  EXPECT_FALSE(shown(id));
  platform_.fake_loop().advance(std::chrono::milliseconds(1));
  EXPECT_TRUE(shown(id));
  EXPECT_EQ(url_of(id), "about:newtab");

  // An address typed before the start starts the tab and loads at once,
  // without the new-tab page.
  id = new_tab();
  chrome_says("nav:https://two.example/");
  EXPECT_TRUE(shown(id));
  chrome_says("drawn:" + std::to_string(id));
  EXPECT_EQ(tab_view(id).loaded_urls, (std::vector<std::string>{"https://two.example/"}));

  // One of the browser's own pages opened before the start starts the tab
  // and is the one page it loads.
  id = new_tab();
  chrome_says("nav:about:settings");
  EXPECT_TRUE(shown(id));
  chrome_says("drawn:" + std::to_string(id));
  EXPECT_EQ(url_of(id), "about:settings");
  EXPECT_TRUE(tab_view(id).loaded_urls.empty());
  ASSERT_EQ(tab_view(id).loaded_html.size(), 1u);
  EXPECT_NE(tab_view(id).loaded_html[0].first.find("<title>Settings"), std::string::npos);

  // A tab opened for an address loads it at once: nothing waits.
  chrome_says("dropped:file:///tmp/dropped.txt");
  id = state().window.tabs.back().id;
  EXPECT_TRUE(shown(id));
  EXPECT_EQ(tab_view(id).loaded_urls.back(), "file:///tmp/dropped.txt");

  // A second new tab starts the first at once; closing a held tab shows the
  // tab that takes its place.
  const std::uint32_t earlier = new_tab();
  id = new_tab();
  EXPECT_EQ(url_of(earlier), "about:newtab");
  chrome_says("tab-close:" + std::to_string(id));
  ASSERT_EQ(find_tab(state().window.tabs, id), nullptr);
  EXPECT_TRUE(shown(state().window.active_tab));
  for (const Tab& each : state().window.tabs)
    EXPECT_EQ(shown(each.id), each.id == state().window.active_tab) << "tab " << each.id;
}

// A new window's address field takes the keys once its chrome page can: a
// focus asked for before the page is there would be lost, and so would the
// keys typed meanwhile, which the window keeps until the field has the focus.
TEST_F(ChromeMessagesTest, ANewEmptyWindowFocusesItsAddressFieldOnceItsChromeIsReady) {
  start({"https://one.example/"});
  for (const bool is_private : {false, true}) {
    SCOPED_TRACE(is_private);
    post(user_event::OpenWindow{std::nullopt, is_private});
    const int focus_before = chrome().focus_count;
    EXPECT_FALSE(chrome_ran("__focusUrl"));
    EXPECT_TRUE(native_of(state().window).keys_held);
    chrome_says("ready");
    EXPECT_GT(chrome().focus_count, focus_before);
    EXPECT_TRUE(chrome_ran("window.__focusUrl&&__focusUrl();"));
    EXPECT_FALSE(native_of(state().window).keys_held) << "the kept keys never went on";
    // Only once: a chrome page loaded again does not take the keys from the page.
    chrome().evaluated.clear();
    chrome_says("ready");
    EXPECT_FALSE(chrome_ran("__focusUrl"));
  }
  // A window opened with an address leaves the keys to its page.
  post(user_event::OpenWindow{std::string("https://two.example/"), false});
  EXPECT_FALSE(native_of(state().window).keys_held);
  chrome_says("ready");
  EXPECT_FALSE(chrome_ran("__focusUrl"));
}

// A chrome page that never says it is ready does not keep a new window's
// keys for ever: they go on into the chrome after a while, never to a page.
TEST_F(ChromeMessagesTest, ANewWindowWhoseChromeNeverComesGivesItsKeysOnAfterAWhile) {
  start({"https://one.example/"});
  post(user_event::OpenWindow{std::nullopt, false});
  ASSERT_TRUE(native_of(state().window).keys_held);
  EXPECT_EQ(native_of(state().window).focused_view, state().window.chrome->id())
      << "the window keeps the keys for a page";
  platform_.fake_loop().advance(std::chrono::seconds(59));
  EXPECT_TRUE(native_of(state().window).keys_held) << "a slow chrome page lost the keys typed before it came";
  platform_.fake_loop().advance(std::chrono::seconds(2));
  EXPECT_FALSE(native_of(state().window).keys_held);
  EXPECT_EQ(native_of(state().window).focused_view, state().window.chrome->id())
      << "the kept keys went on to a page";
}

// Keys typed from the new-window command on are the new window's: its
// opener holds them, and the new field takes them once it has the focus. An
// opener that still has the keyboard then goes on holding until the keyboard
// leaves it (or a while has passed), and the new window keeps its own keys
// until the opener's are in, so that none reaches the old page and none
// overtakes another.
TEST_F(ChromeMessagesTest, AnOpenerThatStillHasTheKeyboardHandsOverWhatIsTypedUntilItLosesIt) {
  const auto typed = [](std::string text) {
    WindowKeyPressed press;
    press.key = std::move(text);
    return press;
  };
  struct Case {
    std::string name;
    bool opener_has_keyboard;  // when the new field has the focus
    bool keyboard_leaves;      // later, before the limit
  };
  start({"https://one.example/"});
  // Each case opens its window from the window the case before opened.
  for (const Case& c : {Case{"the keyboard had left", false, false}, Case{"the keyboard leaves", true, true},
                        Case{"the keyboard stays", true, false}}) {
    SCOPED_TRACE(c.name);
    const std::uint32_t opener_id = state().window.id;
    FakeWindow& opener = native_of(state().window);
    run_command(state(), "newwindow");
    ASSERT_TRUE(opener.keys_held);
    opener.held_presses = {typed("a"), typed("b")};
    opener.has_keyboard = c.opener_has_keyboard;
    run();
    const std::uint32_t new_id = state().window.id;
    ASSERT_NE(new_id, opener_id);
    FakeWindow& opened = native_of(state().window);
    ASSERT_TRUE(opened.keys_held);
    chrome_says("ready");
    EXPECT_TRUE(chrome_ran(R"(__typeKeys([{"text":"a"},{"text":"b"}]))"));
    EXPECT_EQ(opener.keys_held, c.opener_has_keyboard)
        << "the old page got what was typed for the new window";
    EXPECT_EQ(opened.keys_held, c.opener_has_keyboard) << "the new window's keys overtook the opener's";
    if (!c.opener_has_keyboard) continue;

    opener.held_presses = {typed("c")};
    if (c.keyboard_leaves) {
      opener.has_keyboard = false;
      opener.emit(WindowFocusChanged{false});
      run();
    } else {
      platform_.fake_loop().advance(std::chrono::seconds(9));
      EXPECT_TRUE(opener.keys_held) << "the opener stopped holding before the limit";
      platform_.fake_loop().advance(std::chrono::seconds(2));
    }
    ASSERT_TRUE(make_window_current(state(), new_id));
    EXPECT_TRUE(chrome_ran(R"(__typeKeys([{"text":"c"}]))")) << "the keys typed last were lost";
    EXPECT_FALSE(opener.keys_held);
    EXPECT_FALSE(opened.keys_held) << "the new window kept its keys for ever";
    EXPECT_FALSE(state().window.keys_from_window);
  }
  // The last window's own limit (a minute from its opening, 11 s ago) comes
  // while it holds for a window it opened since, whose chrome is slow: those
  // keys are not its page's.
  FakeWindow& opener = native_of(state().window);
  run_command(state(), "newwindow");
  run();
  ASSERT_TRUE(opener.keys_held);
  platform_.fake_loop().advance(std::chrono::seconds(50));
  EXPECT_TRUE(opener.keys_held) << "keys held for the newest window went on in its opener";
}

// A paste among the keys typed for a new window: the clipboard's text goes in
// before anything typed after it, and the window keeps its own keys (a
// Return here) until it has, then types them too. An opener that still has
// the keyboard hands over what is typed while the clipboard is read: that
// waits behind the paste as well. A clipboard that never answers holds the
// rest only for a while, and its late answer types nothing.
TEST_F(ChromeMessagesTest, APasteTypedForANewWindowGoesInBeforeTheKeysAfterIt) {
  const auto typed = [](std::string key, bool ctrl = false) {
    WindowKeyPressed press;
    press.key = std::move(key);
    press.ctrl = ctrl;
    return press;
  };
  struct Case {
    std::string name;
    std::optional<std::string> answer;  // none: the clipboard never answers
    bool opener_keeps_keyboard;         // and hands "x" over while the clipboard is read
    std::vector<std::string> typed;     // __typeKeys' arguments, in order
  };
  const Case cases[] = {
      {"the clipboard answers",
       "https://pasted.example/\n",
       false,
       {R"([{"text":"a"}])", R"([{"paste":"https://pasted.example/\n"}])", R"([{"text":"b"}])",
        R"([{"key":"Enter"}])"}},
      {"the clipboard never answers",
       std::nullopt,
       false,
       {R"([{"text":"a"}])", R"([{"text":"b"}])", R"([{"key":"Enter"}])"}},
      {"the clipboard answers late, after the opener handed more over",
       "abc",
       true,
       {R"([{"text":"a"}])", R"([{"paste":"abc"}])", R"([{"text":"b"},{"text":"x"}])",
        R"([{"key":"Enter"}])"}},
  };
  start({"https://one.example/"});
  platform_.clipboard_answers_wait = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform_.clipboard_reads.clear();
    FakeWindow& opener = native_of(state().window);
    run_command(state(), "newwindow");
    opener.held_presses = {typed("a"), typed("v", true), typed("b")};
    opener.has_keyboard = c.opener_keeps_keyboard;
    run();
    FakeWindow& opened = native_of(state().window);
    opened.held_presses = {typed("Enter")};
    FakeWebView& chrome_view = chrome();
    const auto typed_in = [&] {
      std::vector<std::string> typed;
      for (const FakeWebView::Evaluated& e : chrome_view.evaluated)
        if (const auto at = e.script.find("__typeKeys("); at != std::string::npos)
          typed.push_back(e.script.substr(at + 11, e.script.size() - at - 11 - 2));
      return typed;
    };
    chrome_says("ready");
    ASSERT_EQ(platform_.clipboard_reads.size(), 1u) << "the paste did not read the clipboard";
    EXPECT_EQ(typed_in(), std::vector<std::string>{R"([{"text":"a"}])"}) << "a key overtook the paste";
    EXPECT_TRUE(opened.keys_held) << "the window's own keys overtook the paste";
    platform_.fake_loop().advance(std::chrono::seconds(4));
    EXPECT_TRUE(opened.keys_held) << "the keys behind the paste went on before the limit";
    if (c.opener_keeps_keyboard) {
      opener.held_presses = {typed("x")};
      opener.has_keyboard = false;
      opener.emit(WindowFocusChanged{false});
      run();
      EXPECT_FALSE(opener.keys_held) << "the opener held on after the keyboard left";
      EXPECT_EQ(typed_in(), std::vector<std::string>{R"([{"text":"a"}])"})
          << "a key handed over overtook the paste";
    }
    if (c.answer) {
      platform_.clipboard_reads[0](c.answer);
      run();
    } else {
      platform_.fake_loop().advance(std::chrono::seconds(2));
      platform_.clipboard_reads[0]("https://late.example/");
      run();
    }
    EXPECT_EQ(typed_in(), c.typed);
    EXPECT_FALSE(opened.keys_held) << "the window kept its own keys for ever";
    EXPECT_FALSE(opener.keys_held);
  }
}

// A second new-window key among the keys typed for a new window (Ctrl+N,
// then Ctrl+Shift+N before the first window could take the keys): what is
// typed after it is the window it opens. The first window passes it on, the
// keys it kept for its own field too, with what its opener hands over later,
// in the order typed; its own field gets none of them.
TEST_F(ChromeMessagesTest, KeysTypedAfterASecondNewWindowKeyAreTheWindowItOpens) {
  const auto typed = [](std::string key, bool ctrl = false, bool shift = false) {
    WindowKeyPressed press;
    press.key = std::move(key);
    press.ctrl = ctrl;
    press.shift = shift;
    return press;
  };
  const auto typed_in = [](const FakeWebView& chrome_view) {
    std::vector<std::string> typed;
    for (const FakeWebView::Evaluated& e : chrome_view.evaluated)
      if (const auto at = e.script.find("__typeKeys("); at != std::string::npos)
        typed.push_back(e.script.substr(at + 11, e.script.size() - at - 11 - 2));
    return typed;
  };
  enum class Opener { LetTheKeyboardGo, LetsItGoBeforeTheSecondIsReady, LetsItGoOnceTheSecondIsReady };
  struct Case {
    std::string name;
    Opener opener;
    std::vector<std::string> typed;  // into the second window's field
  };
  const Case cases[] = {
      {"the opener had let the keyboard go",
       Opener::LetTheKeyboardGo,
       {R"([{"text":"a"},{"text":"c"}])", R"([{"key":"Enter"}])"}},
      {"the opener hands over the rest before the second window's field is ready",
       Opener::LetsItGoBeforeTheSecondIsReady,
       {R"([{"text":"a"},{"text":"b"},{"text":"c"}])", R"([{"key":"Enter"}])"}},
      {"the opener hands over the rest once the second window's field took the first keys",
       Opener::LetsItGoOnceTheSecondIsReady,
       {R"([{"text":"a"}])", R"([{"text":"b"},{"text":"c"}])", R"([{"key":"Enter"}])"}},
  };
  start({"https://one.example/"});
  const std::uint32_t opener_id = state().window.id;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(make_window_current(state(), opener_id));
    FakeWindow& opener = native_of(state().window);
    run_command(state(), "newwindow");
    opener.held_presses = {typed("n", true, true), typed("a")};
    opener.has_keyboard = c.opener != Opener::LetTheKeyboardGo;
    run();
    const std::uint32_t first_id = state().window.id;
    ASSERT_NE(first_id, opener_id);
    FakeWindow& first = native_of(state().window);
    FakeWebView& first_chrome = chrome();
    first.held_presses = {typed("c")};  // once the first window had the keyboard
    chrome_says("ready");
    const std::uint32_t second_id = state().window.id;
    ASSERT_NE(second_id, first_id) << "the second new-window key opened nothing";
    EXPECT_TRUE(state().window.is_private);
    FakeWindow& second = native_of(state().window);
    FakeWebView& second_chrome = chrome();
    second.held_presses = {typed("Enter")};
    const auto opener_lets_go = [&] {
      opener.held_presses = {typed("b")};
      opener.has_keyboard = false;
      opener.emit(WindowFocusChanged{false});
      run();
    };
    if (c.opener == Opener::LetsItGoBeforeTheSecondIsReady) opener_lets_go();
    ASSERT_TRUE(make_window_current(state(), second_id));
    chrome_says("ready");
    if (c.opener == Opener::LetsItGoOnceTheSecondIsReady) {
      EXPECT_TRUE(second.keys_held) << "the second window's own keys overtook the opener's";
      opener_lets_go();
    }
    EXPECT_EQ(typed_in(second_chrome), c.typed);
    EXPECT_EQ(typed_in(first_chrome), std::vector<std::string>{})
        << "the first window's field took keys typed after the second key";
    EXPECT_FALSE(opener.keys_held);
    EXPECT_FALSE(first.keys_held);
    EXPECT_FALSE(second.keys_held);
  }
}

// The console panel's page comes after the start-up tabs: what the shell
// writes into it before then is kept for it, in order, and given once.
TEST_F(ChromeMessagesTest, TheConsoleGetsWhatCameBeforeItsPageWasReady) {
  start({"https://one.example/"});
  FakeWebView& console = view_of(state().window.console);
  const auto console_ran = [&](std::string_view text) {
    const auto has_text = [&](const FakeWebView::Evaluated& e) {
      return e.script.find(text) != std::string::npos;
    };
    return std::count_if(console.evaluated.begin(), console.evaluated.end(), has_text);
  };
  commit(1, "https://one.example/");
  commit(1, "https://two.example/");
  EXPECT_EQ(console_ran("navigate https://"), 0);
  panel_says("ready");
  ASSERT_EQ(console_ran("navigate https://"), 2);
  EXPECT_LT(console_ran("navigate https://one.example/"), 2);
  EXPECT_NE(console.evaluated[0].script.find("one.example"), std::string::npos);
  // Later lines go straight in; a second "ready" repeats nothing.
  panel_says("ready");
  commit(1, "https://three.example/");
  EXPECT_EQ(console_ran("navigate https://"), 3);
}

// The typed address goes to the active tab, whose page then takes the
// keyboard, unless the user went back to the chrome before the chrome's word
// of the address was taken (it may come late on a busy machine): the keys
// they type next are for the bar, not the page.
TEST_F(ChromeMessagesTest, TypedTextNavigatesTheActiveTabAndGivesItTheKeyboardUnlessTheUserWentOn) {
  const auto asks_for_fields = [](const std::string& script) {
    return script.find("document.activeElement") != std::string::npos;
  };
  struct Case {
    const char* name;
    // What happens while the chrome is asked whether a field has the keys,
    // and what it answers.
    std::function<Result<std::string>(ShellTest&)> meanwhile;
    bool page_takes_keys;
  };
  const Case cases[] = {
      {"no field of the chrome has the keys", [](ShellTest&) { return std::string("false"); }, true},
      {"the chrome cannot answer", [](ShellTest&) -> Result<std::string> { return fail("gone"); }, true},
      {"the user clicked the bar again before", [](ShellTest&) { return std::string("true"); }, false},
      {"the user clicks into the chrome",
       [&](ShellTest&) {
         ++chrome().clicks;
         return std::string("false");
       },
       false},
      {"the user presses the key to the bar",
       [&](ShellTest&) {
         run_command(state(), "focusurl");
         return std::string("false");
       },
       false},
      {"the user opens the find bar",
       [&](ShellTest&) {
         run_command(state(), "find");
         return std::string("false");
       },
       false},
  };
  start({"https://one.example/"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chrome().script_result = [&](const std::string& script) -> Result<std::string> {
      return asks_for_fields(script) ? c.meanwhile(*this) : Result<std::string>("null");
    };
    const int focus_before = tab_view(1).focus_count;
    chrome_says("nav:https://two.example/page");
    EXPECT_EQ(tab_view(1).loaded_urls.back(), "https://two.example/page");
    EXPECT_EQ(find_tab(state().window.tabs, 1)->url, "https://two.example/page");
    EXPECT_EQ(tab_view(1).focus_count > focus_before, c.page_takes_keys);
  }
}

// A tab the user brought to the front while the chrome was asked keeps the
// keyboard: the page of the typed address, behind it now, does not take it.
TEST_F(ChromeMessagesTest, ATypedAddressGivesNoKeyboardToItsTabOnceAnotherIsInFront) {
  start({"https://one.example/", "https://two.example/"});
  activate_tab(state(), 1);
  chrome().script_result = [&](const std::string& script) -> Result<std::string> {
    if (script.find("document.activeElement") != std::string::npos) select_tab(state(), 2);
    return std::string("false");
  };
  const int first_before = tab_view(1).focus_count;
  chrome_says("nav:https://three.example/");
  EXPECT_EQ(state().window.active_tab, 2u);
  EXPECT_EQ(tab_view(1).focus_count, first_before);
  EXPECT_GE(tab_view(2).focus_count, 1);
}

TEST_F(ChromeMessagesTest, TabButtonsSelectCloseAndMuteByIdAndOnlyInTheirWindow) {
  start({"https://one.example/", "https://two.example/", "https://three.example/"});
  chrome_says("tab-select:+1");
  EXPECT_EQ(state().window.active_tab, 1u);
  EXPECT_GE(tab_view(1).focus_count, 1);

  chrome().evaluated.clear();
  chrome_says("tab-mute:2");
  EXPECT_TRUE(find_tab(state().window.tabs, 2)->muted);
  EXPECT_TRUE(tab_view(2).muted);
  EXPECT_TRUE(chrome_ran("__setTabs"));

  // A tab of another window is not this chrome's to mute or close.
  post(user_event::OpenWindow{std::string("https://four.example/"), false});
  const std::uint32_t other_window_tab = state().window.tabs[0].id;
  post(user_event::ChromeMessage{"tab-mute:" + std::to_string(other_window_tab), 1});
  post(user_event::ChromeMessage{"tab-close:" + std::to_string(other_window_tab), 1});
  ASSERT_NE(window_with_id(2), nullptr);
  ASSERT_EQ(window_with_id(2)->tabs.size(), 1u);
  EXPECT_FALSE(window_with_id(2)->tabs[0].muted);

  post(user_event::ChromeMessage{"tab-close:1", 1});
  EXPECT_EQ(window_with_id(1)->tabs.size(), 2u);
  EXPECT_EQ(window_with_id(1)->active_tab, 2u);  // the right-hand neighbour
}

TEST_F(ChromeMessagesTest, MessagesForTabsThatDoNotExistChangeNothing) {
  start({"https://one.example/", "https://two.example/"});
  chrome_says("tab-mute:1");
  const auto before = strip();
  const auto closed_before = state().closed_tabs;
  for (const char* message :
       {"tab-select:99", "tab-close:99", "tab-move:99:0", "tab-mute:99", "tab-menu:99:1,1", "tab-select:-1",
        "tab-move:2", "tab-move:2:-1", "key:", "Ready", "ready "}) {
    chrome_says(message);
    EXPECT_EQ(strip(), before) << message;
    EXPECT_EQ(state().closed_tabs, closed_before) << message;
  }
  EXPECT_FALSE(platform_.fake_loop().exit_code());
}

TEST_F(ChromeMessagesTest, TabMoveMovesByIdToTheIndex) {
  start({"https://one.example/", "https://two.example/", "https://three.example/"});
  chrome_says("tab-move:3:0");
  EXPECT_EQ(state().window.tabs[0].id, 3u);
  chrome_says("tab-move:3:+9");  // past the end: the last place
  EXPECT_EQ(state().window.tabs.back().id, 3u);
}

TEST_F(ChromeMessagesTest, DroppedItemsOpenByTheirSchemeWithTheirSpellingKept) {
  start({"https://one.example/"});
  chrome_says("dropped:HTTPS://Dropped.example/Link");
  ASSERT_EQ(state().window.tabs.size(), 2u);
  EXPECT_EQ(view_of(state().window.tabs.back().webview).loaded_urls.back(), "HTTPS://Dropped.example/Link");

  chrome_says("dropped:FILE:///tmp/Report.PDF");
  ASSERT_EQ(state().window.tabs.size(), 3u);
  const Tab& file_tab = state().window.tabs.back();
  EXPECT_EQ(view_of(file_tab.webview).loaded_urls.back(), "FILE:///tmp/Report.PDF");  // unclassified
  EXPECT_TRUE(file_tab.history.entries.empty());
  EXPECT_TRUE(file_tab.pending_scripts.empty());  // the new-tab page is not written over it

  platform_.answers = {true};
  chrome_says("dropped:mailto:someone@example.org");
  EXPECT_EQ(state().window.tabs.size(), 3u);
  ASSERT_EQ(platform_.questions.size(), 1u);
  EXPECT_EQ(platform_.questions[0].title, "Open in another app?");
  EXPECT_EQ(platform_.opened_uris, std::vector<std::string>{"mailto:someone@example.org"});

  // The engine's own schemes and text are not opened from a drop.
  for (const char* ignored :
       {"dropped:javascript:alert(1)", "dropped:data:text/html,x", "dropped:", "dropped:hello"})
    chrome_says(ignored);
  EXPECT_EQ(state().window.tabs.size(), 3u);
  EXPECT_EQ(platform_.questions.size(), 1u);
}

TEST_F(ChromeMessagesTest, TheStarBookmarksAndUnbookmarksTheActivePage) {
  start({"https://docs.example/"});
  post(user_event::TitleChanged{"Docs", 1});
  chrome().evaluated.clear();
  chrome_says("bookmark");
  EXPECT_TRUE(*is_bookmarked(state().storage, "https://docs.example/"));
  EXPECT_TRUE(chrome_ran("window.__setStar&&__setStar(true);"));
  chrome_says("bookmark");
  EXPECT_FALSE(*is_bookmarked(state().storage, "https://docs.example/"));
  EXPECT_TRUE(chrome_ran("window.__setStar&&__setStar(false);"));
  EXPECT_EQ(toasts(1), (std::vector<std::string>{"Bookmarked Docs", "Bookmark removed"}));
}

TEST_F(ChromeMessagesTest, TheAccountButtonShowsTheAccountPageAndReadyRefreshesTheChrome) {
  start({"https://one.example/"});
  chrome_says("account");
  EXPECT_EQ(find_tab(state().window.tabs, 1)->url, "about:account");
  commit(1, "about:blank");  // the account page is in
  state().window.chrome_ready = false;
  chrome().evaluated.clear();
  chrome_says("ready");
  EXPECT_TRUE(state().window.chrome_ready);
  EXPECT_TRUE(chrome_ran("__setTheme"));
  EXPECT_TRUE(chrome_ran("window.__setUrl&&__setUrl(\"about:account\",\"about:account\",\"\");"));
}

TEST_F(ChromeMessagesTest, TheFindBarKeepsItsQueryForNextAndPrevious) {
  start({"https://one.example/"});
  chrome_says("find:abc");
  chrome_says("find-next");
  chrome_says("find-prev");
  EXPECT_EQ(state().window.find_text, "abc");
}

TEST_F(ChromeMessagesTest, TheConsolePanelRunsCommandsButNotTheChromesVocabulary) {
  start({"https://one.example/"});
  panel_says("key:devconsole");
  EXPECT_TRUE(state().window.console_open);
  panel_says("tab-new");
  panel_says("nav:https://elsewhere.example/");
  EXPECT_EQ(state().window.tabs.size(), 1u);
  EXPECT_EQ(find_tab(state().window.tabs, 1)->url, "https://one.example/");
  panel_says("key:devconsole");  // its close button
  EXPECT_FALSE(state().window.console_open);
}

// Console code runs in the active tab's page world, and what the engine gives
// back is all that reaches the panel: a page whose globals answer in another
// shape shows as a failure, not as a result it made up.
TEST_F(ChromeMessagesTest, ConsoleCodeRunsInTheActivePageAndOnlyTheEnginesAnswerReachesThePanel) {
  const std::string unreadable = "the page gave no readable result";
  struct Case {
    const char* name;
    Result<std::string> outcome;
    bool ok;
    std::string text;
  } cases[] = {
      {"value", std::string(R"({"ok":true,"value":"2"})"), true, "2"},
      {"exception", std::string(R"({"ok":false,"value":"x is not defined"})"), false, "x is not defined"},
      {"engine error", fail("SyntaxError: Unexpected token"), false, "SyntaxError: Unexpected token"},
      {"bare value", std::string(R"("2")"), false, unreadable},
      {"wrong types", std::string(R"({"ok":"yes","value":2})"), false, unreadable},
      {"not json", std::string("{ok:true}"), false, unreadable},
      {"markup in the value", std::string(R"({"ok":true,"value":"</script>\"x"})"), true, "</script>\"x"},
  };
  const auto runs_the_code = [](const FakeWebView::Evaluated& e) {
    return e.script.find("a + 1") != std::string::npos;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start({"https://one.example/", "https://two.example/"});
    activate_tab(state(), 2);
    tab_view(2).script_result = [&](const std::string&) { return c.outcome; };
    FakeWebView& console = view_of(state().window.console);
    panel_says("ready");
    console.evaluated.clear();
    panel_says("shell-eval:var a = 1; a + 1");
    run();
    EXPECT_TRUE(std::none_of(tab_view(1).evaluated.begin(), tab_view(1).evaluated.end(), runs_the_code));
    const auto ran = std::find_if(tab_view(2).evaluated.begin(), tab_view(2).evaluated.end(), runs_the_code);
    ASSERT_NE(ran, tab_view(2).evaluated.end());
    EXPECT_EQ(ran->world, ScriptWorld::Page);
    ASSERT_FALSE(console.evaluated.empty());
    const std::string shown =
        std::string("__shellResult(") + (c.ok ? "true" : "false") + "," + quote_js_string(c.text) + ");";
    EXPECT_NE(console.evaluated.back().script.find(shown), std::string::npos)
        << console.evaluated.back().script;
    shell_ = {};
  }
}

}  // namespace
}  // namespace velmorin
