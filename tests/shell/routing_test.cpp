// The event loop's routing: which window an event is handled in, window
// events, and worker results that arrive after their tab moved on.

#include "shell/window/chrome_updates.h"
#include "shell/window/windows.h"
#include "shell_fixture.h"

namespace velmorin {
namespace {

// The tests feed the shell through its fakes. Effects of post() are checked directly after the
// call, while events from emit(), deliver() or a web view's post_message() are checked only after
// run().
class RoutingTest : public ShellTest {
 protected:
  // Window 1 with tab 1, then window 2 (current) with tab 2.
  void start_two_windows() {
    start({"https://one.example/"});
    post(user_event::OpenWindow{std::string("https://two.example/"), false});
    // state().window holds the current window and state().windows the others, so two open windows
    // leave a list of one. A failed ASSERT here returns from this helper only, and the calling
    // test goes on.
    ASSERT_EQ(state().window.id, 2u);
    ASSERT_EQ(state().windows.size(), 1u);
  }
};

TEST_F(RoutingTest, AnOpenedWindowTakesTheNextIdsAndBecomesCurrentAndFocused) {
  start_two_windows();
  ShellState& s = state();
  EXPECT_EQ(s.focused_window_id, 2u);
  // The counter holds the next id to hand out, so after windows 1 and 2 it stands at 3.
  EXPECT_EQ(s.next_window_id, 3u);
  ASSERT_EQ(s.window.tabs.size(), 1u);
  EXPECT_EQ(s.window.tabs[0].id, 2u);  // tab ids keep growing across windows
  EXPECT_EQ(s.window.tabs[0].url, "https://two.example/");
  EXPECT_GE(native_of(s.window).focus_count, 1);
}

TEST_F(RoutingTest, AnOpenedWindowWithoutAddressShowsTheNewTabPageWithTheAddressFieldFocused) {
  start();
  // No address and private: the tab falls back to about:newtab, and the private flag must reach
  // the window, its title, its tab and the options of the tab's web view.
  post(user_event::OpenWindow{std::nullopt, true});
  ShellState& s = state();
  EXPECT_TRUE(s.window.is_private);
  EXPECT_EQ(native_of(s.window).options.title, "Private \u2014 Velmorin");
  ASSERT_EQ(s.window.tabs.size(), 1u);
  EXPECT_TRUE(s.window.tabs[0].is_private);  // a private window's tabs are private
  EXPECT_TRUE(tab_view(s.window.tabs[0].id).options.private_mode);
  EXPECT_EQ(s.window.tabs[0].url, "about:newtab");
  // Once the window's chrome page is there.
  post(user_event::ChromeMessage{"ready", s.window.id});
  EXPECT_GE(chrome().focus_count, 1);
  EXPECT_EQ(chrome().evaluated.back().script, "window.__focusUrl&&__focusUrl();");
}

TEST_F(RoutingTest, ATabEventMakesItsWindowCurrentAndATickGoesToTheFocusedWindow) {
  start_two_windows();
  // The event names tab 1 but no window, so the window has to be found through the tab. This swaps
  // window 1 in as current and leaves focused_window_id at 2, which the tick below relies on.
  post(user_event::TitleChanged{"First", 1});
  EXPECT_EQ(state().window.id, 1u);
  EXPECT_EQ(*find_tab(state().window.tabs, 1)->title, "First");
  EXPECT_EQ(native_of(state().window).title, "First \u2014 Velmorin");
  // The focused window is still 2: an event without window or tab goes there.
  post(user_event::Tick{});
  EXPECT_EQ(state().window.id, 2u);
}

TEST_F(RoutingTest, ChromeMessagesGoToTheirWindowAndAClosedWindowsAreDropped) {
  start_two_windows();
  post(user_event::ChromeMessage{"tab-select:1", 1});
  EXPECT_EQ(state().window.id, 1u);
  // Tab 2 does exist, so only the unknown window id 9 can be the reason for dropping this message.
  post(user_event::ChromeMessage{"tab-select:2", 9});
  EXPECT_EQ(state().window.id, 1u);  // no window 9: nothing happened
  EXPECT_EQ(state().window.active_tab, 1u);
}

TEST_F(RoutingTest, AnEventForAClosedTabChangesNothing) {
  start_two_windows();
  post(user_event::TitleChanged{"Gone", 77});
  EXPECT_EQ(state().window.id, 2u);
  // Tab 2 belongs to the current window and must not receive a title meant for the unknown tab 77.
  EXPECT_FALSE(find_tab(state().window.tabs, 2)->title);
}

TEST_F(RoutingTest, GainingFocusMakesAWindowTheTargetOfTheNextMenuCommand) {
  start_two_windows();
  FakeWindow& first = native_of(*window_with_id(1));
  // Focus moves both ids: the focused window, which later events without a target follow, and the
  // current one.
  first.emit(WindowFocusChanged{true});
  run();
  EXPECT_EQ(state().focused_window_id, 1u);
  EXPECT_EQ(state().window.id, 1u);
  // Losing it changes nothing.
  FakeWindow& second = native_of(*window_with_id(2));
  second.emit(WindowFocusChanged{false});
  run();
  EXPECT_EQ(state().focused_window_id, 1u);
  // The command names no window, so it follows focused_window_id, which is still 1 after window 2
  // reported losing focus.
  post(user_event::MenuCommand{"reload"});
  EXPECT_EQ(state().window.id, 1u);
}

TEST_F(RoutingTest, ResizeAndScaleChangesLayTheWebviewsOutInLogicalPixels) {
  start();
  FakeWindow& native = native_of(state().window);
  native.scale = 2.0;
  // Window events carry physical pixels: 2000 by 1000 at scale 2 becomes 1000 by 500. The chrome
  // takes the top 84 logical pixels and the tab gets the remaining 416.
  native.emit(WindowResized{2000, 1000});
  run();
  EXPECT_EQ(state().window.width, 1000);
  EXPECT_EQ(state().window.height, 500);
  EXPECT_EQ(chrome().bounds, (Rect{0, 0, 1000, 84}));
  EXPECT_EQ(tab_view(1).bounds, (Rect{0, 84, 1000, 500 - 84}));

  // The new scale comes with the new physical size, and both must be used together: 1000 / 1.25 =
  // 800 and 750 / 1.25 = 600. Dividing by the earlier scale of 2 would give 500 by 375.
  native.emit(WindowScaleChanged{1.25, 1000, 750});
  run();
  EXPECT_EQ(state().window.width, 800);
  EXPECT_EQ(state().window.height, 600);
  EXPECT_EQ(tab_view(1).bounds, (Rect{0, 84, 800, 600 - 84}));
}

TEST_F(RoutingTest, AWindowEventOfAnUnknownWindowIsIgnored) {
  start();
  // The event goes straight to the loop because no fake window has this id. The width staying at
  // 1280 shows that the resize did not fall through to the current window.
  platform_.fake_loop().deliver(WindowEvent{987654, WindowResized{10, 10}});
  run();
  EXPECT_EQ(state().window.width, 1280);
}

TEST_F(RoutingTest, ClosingASecondWindowRemembersItsAddressesAndTheLastOneQuits) {
  start_two_windows();
  native_of(state().window).emit(WindowCloseRequested{});
  run();
  // Window 1 moves out of the list to become the current window, so the list ends up empty
  // although one window is still open.
  ASSERT_TRUE(state().windows.empty());
  EXPECT_EQ(state().window.id, 1u);
  EXPECT_EQ(state().focused_window_id, 1u);
  EXPECT_EQ(state().closed_tabs, std::vector<std::string>{"https://two.example/"});
  EXPECT_EQ(state().tables.closed_window_urls, std::vector<std::string>{"https://two.example/"});
  // The exit code is empty until the loop is told to quit, so this tells "still running" apart
  // from an exit with 0.
  EXPECT_FALSE(platform_.fake_loop().exit_code());

  // native_of is asked again because state().window is now window 1; its close request finds no
  // other window to fall back to and ends the loop.
  native_of(state().window).emit(WindowCloseRequested{});
  run();
  EXPECT_EQ(platform_.fake_loop().exit_code(), 0);
}

TEST_F(RoutingTest, ClosingAPrivateWindowRemembersNothing) {
  start();
  post(user_event::OpenWindow{std::string("https://secret.example/"), true});
  // Called directly instead of through a close request, so that the return value can be checked:
  // true when a window was closed, false when only one is left.
  EXPECT_TRUE(close_secondary_window(state()));
  EXPECT_TRUE(state().closed_tabs.empty());
  EXPECT_TRUE(state().tables.closed_window_urls.empty());
  EXPECT_FALSE(close_secondary_window(state()));  // the only window stays
}

TEST_F(RoutingTest, ClosedTabsKeepOnlyTheNewest25) {
  start();
  // Fills the list to one below the limit, with old0 as the oldest entry at the front.
  for (int i = 0; i < 24; ++i) state().closed_tabs.push_back("https://old" + std::to_string(i) + ".example/");
  // Closing this window appends its three addresses in tab order, giving 24 + 3 = 27. The two
  // oldest, old0 and old1, fall out, so old2 is first and c.example last.
  post(user_event::OpenWindowUrls{{"https://a.example/", "https://b.example/", "https://c.example/"}});
  ASSERT_TRUE(close_secondary_window(state()));
  ASSERT_EQ(state().closed_tabs.size(), 25u);
  EXPECT_EQ(state().closed_tabs.front(), "https://old2.example/");
  EXPECT_EQ(state().closed_tabs.back(), "https://c.example/");
}

TEST_F(RoutingTest, AWorkerResultIsDroppedWhenItsTabMovedOnOrIsGone) {
  start({"https://one.example/"});
  // Copied before the navigation below, as a worker started for the first load would hold it.
  const std::uint64_t serial = find_tab(state().window.tabs, 1)->load_serial;
  // The user typed another address meanwhile: the tab has a new serial.
  post(user_event::ChromeMessage{"nav:https://other.example/", 1});
  post(user_event::QevFallbackUrl{"late.example", serial, 1});
  EXPECT_EQ(find_tab(state().window.tabs, 1)->url, "https://other.example/");
  EXPECT_EQ(tab_view(1).loaded_urls.back(), "https://other.example/");

  // The serial is the latest one handed out, so the missing tab 42 is the only ground for dropping
  // this result.
  post(user_event::QevFallbackUrl{"late.example", state().nav_serial, 42});  // no such tab
  EXPECT_EQ(tab_view(1).loaded_urls.back(), "https://other.example/");

  // A result that still matches is applied.
  post(user_event::QevFallbackUrl{"current.example", find_tab(state().window.tabs, 1)->load_serial, 1});
  EXPECT_EQ(tab_view(1).loaded_urls.back(), "https://current.example");
  EXPECT_EQ(*find_tab(state().window.tabs, 1)->pending_note,
            "No QEV site at current.example \u2014 opened the web page instead");
}

TEST_F(RoutingTest, APostAfterTheLoopEndedFailsSilently) {
  start();
  platform_.loop().quit(0);
  // Posted on the proxy itself because its return value is what counts: after quit the event is
  // refused with false.
  EXPECT_FALSE(state().proxy.post(user_event::Tick{}));
}

}  // namespace
}  // namespace velmorin

namespace velmorin {
namespace {

TEST_F(RoutingTest, TheConsolePanelOpensAtTheBottomAndClosesBelowTheEdge) {
  start();
  FakeWindow& native = native_of(state().window);
  native.emit(WindowResized{1000, 400});
  run();
  toggle_dev_console(state());
  FakeWebView& console = view_of(state().window.console);
  EXPECT_TRUE(console.visible);
  // The open panel takes the lowest 240 pixels, from 400 - 240 = 160 down. The tab keeps what lies
  // between the chrome and the panel: 160 - 84 = 76.
  EXPECT_EQ(console.bounds, (Rect{0, 160, 1000, 240}));
  EXPECT_EQ(tab_view(1).bounds, (Rect{0, 84, 1000, 76}));
  toggle_dev_console(state());
  EXPECT_FALSE(console.visible);
  // The closed panel is parked at y = 400, just under the window's lower edge, with a height of 1.
  // The tab gets its full height back: 400 - 84 = 316.
  EXPECT_EQ(console.bounds, (Rect{0, 400, 1000, 1}));
  EXPECT_EQ(tab_view(1).bounds, (Rect{0, 84, 1000, 316}));
  // Scripts for the panel are held back until it reports ready; without this message the next call
  // would only add to the backlog.
  post(user_event::ConsolePanelMessage{"ready", state().window.id});
  eval_in_console_panel(state(), "window.__addEntry&&__addEntry('log','x');");
  EXPECT_EQ(console.evaluated.back().script, "window.__addEntry&&__addEntry('log','x');");
}

// A page that logs without pause before the panel is ready leaves only its
// newest lines, which then run oldest first.
TEST_F(RoutingTest, TheConsoleBacklogKeepsOnlyTheNewestLinesUntilThePanelIsReady) {
  start();
  FakeWebView& console = view_of(state().window.console);
  const auto line = [](std::size_t i) {
    return "window.__addEntry&&__addEntry('log','" + std::to_string(i) + "');";
  };
  constexpr std::size_t kDropped = 7;
  for (std::size_t i = 0; i < kConsoleBacklogLimit + kDropped; ++i) eval_in_console_panel(state(), line(i));
  // Reads the view's scripts afresh on each call and filters them, so other scripts the panel runs
  // do not disturb the count.
  const auto logged = [&] {
    std::vector<std::string> scripts;
    for (const auto& e : console.evaluated)
      if (e.script.starts_with("window.__addEntry&&__addEntry('log',")) scripts.push_back(e.script);
    return scripts;
  };
  EXPECT_TRUE(logged().empty());

  post(user_event::ConsolePanelMessage{"ready", state().window.id});
  std::vector<std::string> expected;
  for (std::size_t i = kDropped; i < kConsoleBacklogLimit + kDropped; ++i) expected.push_back(line(i));
  const std::vector<std::string> ran = logged();
  ASSERT_EQ(ran.size(), kConsoleBacklogLimit);
  EXPECT_EQ(ran, expected);
}

TEST_F(RoutingTest, TheChromeAndConsoleHoldOnlyTheirOwnDocuments) {
  start();
  std::vector<std::string> chrome_messages;
  std::vector<std::string> console_messages;
  ShellState& s = state();
  // Records message bodies and then routes the event as usual. The bodies are copied first,
  // because the pointers from get_if lead into the event that is moved away at the end.
  s.proxy.set_handler([&](UserEvent event) {
    if (auto* m = std::get_if<user_event::ChromeMessage>(&event.kind)) chrome_messages.push_back(m->body);
    if (auto* m = std::get_if<user_event::ConsolePanelMessage>(&event.kind))
      console_messages.push_back(m->body);
    route_user_event(s, std::move(event));
  });
  FakeWebView& console = view_of(s.window.console);
  EXPECT_TRUE(chrome().options.shell_document);
  EXPECT_TRUE(console.options.shell_document);
  EXPECT_EQ(chrome().loaded_html.back().second, "about:blank");
  // Even about:blank, the address the shell's document was loaded under, is refused when the page
  // itself tries to navigate there.
  for (const char* url : {"about:blank", "data:text/html,x", "https://dropped.example/link"}) {
    EXPECT_FALSE(chrome().navigate_from_page(url)) << url;
    EXPECT_FALSE(console.navigate_from_page(url)) << url;
  }
  // A drop is reported, not loaded; on the console it is ignored.
  chrome().post_drop("data:text/html,<script>ipc.postMessage('nav:x')</script>");
  console.post_drop("https://dropped.example/console");
  // Only the main frame of the shell's own document speaks for the chrome.
  chrome().post_message("nav:https://from.frame/", "about:blank", false);
  chrome().post_message("nav:https://from.data/", "data:text/html,x", true);
  chrome().post_message("tab-new", "about:blank", true);
  chrome().post_shell_message("key:newtab", "about:blank");
  console.post_message("key:devconsole", "https://elsewhere.example/", true);
  console.post_message("key:find", "about:blank", true);
  run();
  EXPECT_EQ(chrome_messages,
            (std::vector<std::string>{"dropped:data:text/html,<script>ipc.postMessage('nav:x')</script>",
                                      "tab-new", "key:newtab"}));
  EXPECT_EQ(console_messages, std::vector<std::string>{"key:find"});
}

TEST_F(RoutingTest, ADroppedWebAddressOpensInANewTabAndOthersAreIgnored) {
  start();
  const auto tabs_before = state().window.tabs.size();
  post(user_event::ChromeMessage{"dropped:data:text/html,x", 1});
  post(user_event::ChromeMessage{"dropped:javascript:alert(1)", 1});
  post(user_event::ChromeMessage{"dropped:", 1});
  EXPECT_EQ(state().window.tabs.size(), tabs_before);
  // The scheme is recognised whatever its case, and the address is loaded exactly as it was
  // dropped.
  post(user_event::ChromeMessage{"dropped:HTTPS://Dropped.example/Link", 1});
  ASSERT_EQ(state().window.tabs.size(), tabs_before + 1);
  const Tab& opened = state().window.tabs.back();
  EXPECT_EQ(state().window.active_tab, opened.id);
  EXPECT_EQ(view_of(opened.webview).loaded_urls.back(), "HTTPS://Dropped.example/Link");
}

}  // namespace
}  // namespace velmorin

namespace velmorin {
namespace {

TEST_F(RoutingTest, CaptionMessagesMoveMaximiseMinimiseAndClose) {
  start();
  FakeWindow& native = native_of(state().window);
  post(user_event::ChromeMessage{"win:drag", 1});
  EXPECT_EQ(native.move_count, 1);
  post(user_event::ChromeMessage{"win:max", 1});
  EXPECT_TRUE(native.maximized);
  post(user_event::ChromeMessage{"win:frame-hello", 1});
  EXPECT_EQ(chrome().evaluated.back().script, "window.__setFrame&&__setFrame({\"max\":true,\"fs\":false});");
  // The same message toggles: the first one maximised the window, this one restores it.
  post(user_event::ChromeMessage{"win:max", 1});
  EXPECT_FALSE(native.maximized);
  post(user_event::ChromeMessage{"win:min", 1});
  EXPECT_EQ(native.minimize_count, 1);
  post(user_event::ChromeMessage{"win:close", 1});
  EXPECT_EQ(platform_.fake_loop().exit_code(), 0);
}

TEST_F(RoutingTest, AMoveSchedulesOneDelayedSyncThatPushesTheSettledFrame) {
  start();
  FakeWindow& native = native_of(state().window);
  native.emit(WindowMoved{});
  native.emit(WindowMoved{});
  run();
  EXPECT_TRUE(state().window.sync_pending);
  // Changed after the moves were handled, so the pushed frame can only say max if it is read when
  // the delay ends.
  native.maximized = true;
  // The delay is 180 milliseconds: at 179 the sync is still waiting, and one more sets it off.
  platform_.fake_loop().advance(std::chrono::milliseconds(179));
  EXPECT_TRUE(state().window.sync_pending);
  platform_.fake_loop().advance(std::chrono::milliseconds(1));
  EXPECT_FALSE(state().window.sync_pending);
  EXPECT_EQ(chrome().evaluated.back().script, "window.__setFrame&&__setFrame({\"max\":true,\"fs\":false});");
}

}  // namespace
}  // namespace velmorin

namespace velmorin {
namespace {

TEST_F(RoutingTest, AfterAClosingTheLastWindowOfTheListBecomesCurrent) {
  start();
  post(user_event::OpenWindow{std::nullopt, false});  // 2
  post(user_event::OpenWindow{std::nullopt, false});  // 3, current; list: 1, 2
  post(user_event::ChromeMessage{"ready", 1});        // 1 current; list: 3, 2
  ASSERT_EQ(state().window.id, 1u);
  // Window 3 was current before window 1, but the choice goes by list position: from 3, 2 the last
  // entry is taken, which leaves 3 in the list.
  ASSERT_TRUE(close_secondary_window(state()));
  EXPECT_EQ(state().window.id, 2u);
  EXPECT_EQ(state().focused_window_id, 2u);
  ASSERT_EQ(state().windows.size(), 1u);
  EXPECT_EQ(state().windows[0].id, 3u);
}

TEST_F(RoutingTest, EventsPostedBeforeTheLoopRunsAreHandledInOrderOnceItDoes) {
  LaunchOptions options;
  // Assembled by hand so that the recording handler is in place and events can be posted before
  // the loop first runs.
  auto assembled = assemble_shell(platform_, options);
  ASSERT_TRUE(assembled);
  shell_ = std::move(*assembled);
  ShellState& s = state();
  std::vector<std::string> order;
  s.proxy.set_handler([&](UserEvent event) {
    if (auto* m = std::get_if<user_event::MenuCommand>(&event.kind)) order.push_back(m->id);
    route_user_event(s, std::move(event));
  });
  s.proxy.post(user_event::MenuCommand{"first"});
  s.proxy.post(user_event::MenuCommand{"second"});
  // Posting only queues: the handler must not be called from inside post().
  EXPECT_TRUE(order.empty());
  // The callback passed to run() takes window events only; the queued user events reach the
  // handler set on the proxy.
  platform_.fake_loop().run([&s](const WindowEvent& event) { handle_window_event(s, event); });
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
}

}  // namespace
}  // namespace velmorin
