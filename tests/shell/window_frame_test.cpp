// The window frame against the fake backend: who may resize from which edge,
// the frame and edge state the pages are told, and the snap flyout with its
// layouts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/tabs/tab_operations.h"
#include "shell/window/frame_state.h"
#include "shell/window/fullscreen.h"
#include "shell/window/snap_layouts.h"
#include "shell/window/window_edges.h"
#include "shell_fixture.h"

namespace velmorin {
namespace {

using namespace std::chrono_literals;

// Layout edges are worked out first and sizes follow from them, so neighbours meet without gap or
// overlap. On a width of 1921 the thirds end at 640, 1281 and 1921, giving widths 640, 641 and
// 640. Halves split at 960, so the right half gets the odd pixel and is 961 wide.
TEST(SnapLayoutGeometry, EveryLayoutOnAWorkArea) {
  struct Case {
    const char* layout;
    Rect work;
    Rect expected;
  };
  const Rect full{0, 0, 1920, 1040};
  // One pixel more each way, so that neither halves nor thirds divide evenly and the rounding
  // shows.
  const Rect odd{0, 0, 1921, 1041};
  // A second monitor right of the first, with a 30-pixel panel on top.
  const Rect second{1920, 30, 1280, 994};
  // On the second monitor the offset of the work area is added after dividing: "bl" starts at 30 +
  // 994 / 2 = 527, and "r3" at 1920 + 853 = 2773, where 853 is two thirds of 1280 rounded.
  const Case cases[] = {
      {"max", full, {0, 0, 1920, 1040}},       {"left", full, {0, 0, 960, 1040}},
      {"right", full, {960, 0, 960, 1040}},    {"tl", full, {0, 0, 960, 520}},
      {"tr", full, {960, 0, 960, 520}},        {"bl", full, {0, 520, 960, 520}},
      {"br", full, {960, 520, 960, 520}},      {"l3", full, {0, 0, 640, 1040}},
      {"c3", full, {640, 0, 640, 1040}},       {"r3", full, {1280, 0, 640, 1040}},
      {"left", odd, {0, 0, 960, 1041}},        {"right", odd, {960, 0, 961, 1041}},
      {"br", odd, {960, 520, 961, 521}},       {"c3", odd, {640, 0, 641, 1041}},
      {"r3", odd, {1281, 0, 640, 1041}},       {"max", second, {1920, 30, 1280, 994}},
      {"right", second, {2560, 30, 640, 994}}, {"bl", second, {1920, 527, 640, 497}},
      {"l3", second, {1920, 30, 427, 994}},    {"r3", second, {2773, 30, 427, 994}},
  };
  for (const Case& c : cases) {
    const auto rect = snap_layout_rect(c.layout, c.work);
    // An unknown layout gives an empty optional, so this must stop the test before the next line
    // dereferences it.
    ASSERT_TRUE(rect) << c.layout;
    EXPECT_EQ(*rect, c.expected) << c.layout << " on " << c.work.width << "x" << c.work.height;
  }
  // Names match exactly: a different case, a trailing blank or an empty name gives no rectangle,
  // not a default layout.
  for (const char* unknown : {"", "MAX", "center", "left ", "l4"})
    EXPECT_FALSE(snap_layout_rect(unknown, full)) << unknown;
}

// The text of a request is parsed strictly where it holds coordinates and loosely in its third
// field, and the flyout's rectangle is then clamped to the window.
TEST(SnapFlyoutPlacement, OpenRequestsAndBounds) {
  struct Parse {
    const char* text;
    std::optional<SnapOpenRequest> expected;
  };
  // Only a third field of exactly "k" means the keyboard; any other is ignored and the request
  // still stands. Both coordinates must be plain decimals, so a blank, an exponent, "inf" and
  // "nan" refuse the whole request. Negative values parse, and the placement deals with them.
  const Parse parses[] = {
      {"20,38", SnapOpenRequest{20, 38, false}},
      {"1270.5,38,k", SnapOpenRequest{1270.5, 38, true}},
      {"20,38,x", SnapOpenRequest{20, 38, false}},
      {"20,38,kk", SnapOpenRequest{20, 38, false}},
      {"-4,0", SnapOpenRequest{-4, 0, false}},
      {"20", std::nullopt},
      {"a,38", std::nullopt},
      {"20,", std::nullopt},
      {"20, 38", std::nullopt},
      {"inf,38", std::nullopt},
      {"nan,1", std::nullopt},
      {"1e3,1", std::nullopt},
  };
  for (const Parse& p : parses) {
    const auto got = parse_snap_open(p.text);
    // Once both sides agree on having a value, the check below needs to look at one of them only
    // before both are read.
    ASSERT_EQ(got.has_value(), p.expected.has_value()) << p.text;
    if (!got) continue;
    EXPECT_EQ(got->x, p.expected->x) << p.text;
    EXPECT_EQ(got->y, p.expected->y) << p.text;
    EXPECT_EQ(got->keyboard, p.expected->keyboard) << p.text;
  }

  struct Place {
    double x, y, width, height;
    Rect expected;
  };
  // The flyout is 230 by 154 and centred on x: 640 - 115 = 525. Sideways it keeps 6 pixels free,
  // so x = 1270 ends at 1280 - 230 - 6 = 1044; downwards it may touch the bottom, 800 - 154 = 646.
  // In a window too small for it the left and top limits win, giving 6 and 0.
  const Place places[] = {
      {20, 38, 1280, 840, {6, 38, 230, 154}},       // kept off the left side
      {1270, 38, 1280, 840, {1044, 38, 230, 154}},  // kept off the right side
      {640, 700, 1280, 800, {525, 646, 230, 154}},  // kept above the bottom
      {640, -20, 1280, 800, {525, 0, 230, 154}},
      {100, 50, 200, 100, {6, 0, 230, 154}},  // a window smaller than the flyout
  };
  for (const Place& p : places)
    EXPECT_EQ(snap_flyout_bounds(p.x, p.y, p.width, p.height), p.expected) << p.x << "," << p.y;
}

// The claimed edge is checked against the pointer with some slack on both sides of the border,
// inside and outside the window.
TEST(WindowEdges, PointerOnEdge) {
  const Rect window{100, 100, 800, 600};  // right 900, bottom 700
  struct Case {
    WindowEdge edge;
    double x, y, scale;
    bool on;
  };
  // At scale 1 a side accepts a pointer up to 21 pixels away: for the top at 100, y from 79 to
  // 121. A corner reaches 32 pixels, so NE begins at x = 868, and it needs both of its sides near:
  // NW at (500, 110) fails although the top is close. The reach grows with the scale: at 2, y =
  // 141 is still on the top edge.
  const Case cases[] = {
      {WindowEdge::N, 500, 100, 1, true},
      {WindowEdge::N, 500, 121, 1, true},
      {WindowEdge::N, 500, 122, 1, false},
      {WindowEdge::N, 500, 79, 1, true},
      {WindowEdge::N, 500, 78, 1, false},
      {WindowEdge::S, 500, 700, 1, true},
      {WindowEdge::S, 500, 400, 1, false},
      {WindowEdge::W, 90, 400, 1, true},
      {WindowEdge::E, 921, 400, 1, true},
      {WindowEdge::E, 922, 400, 1, false},
      {WindowEdge::NE, 868, 100, 1, true},
      {WindowEdge::NE, 867, 100, 1, false},
      {WindowEdge::NE, 900, 132, 1, true},
      {WindowEdge::NE, 900, 133, 1, false},
      {WindowEdge::SE, 890, 690, 1, true},
      {WindowEdge::SW, 110, 690, 1, true},
      {WindowEdge::NW, 110, 110, 1, true},
      {WindowEdge::NW, 500, 110, 1, false},
      {WindowEdge::N, 500, 141, 2, true},
      {WindowEdge::N, 500, 143, 2, false},
      {WindowEdge::NE, 837, 100, 2, true},
      {WindowEdge::W, 500, 400, 1, false},
      // Far outside the widened rectangle, even in line with an edge.
      {WindowEdge::N, 2000, 100, 1, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cursor_on_window_edge(c.edge, c.x, c.y, window, c.scale), c.on)
        << static_cast<int>(c.edge) << " at " << c.x << "," << c.y << " x" << c.scale;

  // Edge names are lower case and matched whole; "sse" is not cut down to a known one.
  EXPECT_EQ(parse_window_edge("se"), WindowEdge::SE);
  for (const char* bad : {"", "N", "north", "s ", "sse"}) EXPECT_FALSE(parse_window_edge(bad)) << bad;
}

// Two tabs in a 1280 by 840 window on a 1920 by 1040 work area. The tests send window messages as
// a given source and then read what the fake window and the fake pages received.
class WindowFrameTest : public ShellTest {
 protected:
  void SetUp() override {
    start({"https://a.test/", "https://b.test/"});
    native().physical_size = Size{1280, 840};
    native().work = Rect{0, 0, 1920, 1040};
    // Edge state is pushed to ready tabs only, so without this the tabs would hear nothing until
    // they ask.
    for (Tab& tab : state().window.tabs) tab.ready = true;
    // Starting the shell may already have sent scripts and edge state. Both are drained here,
    // because the tests compare the complete lists.
    take_chrome_scripts();
    clear_deliveries();
  }
  FakeWindow& native() { return native_of(state().window); }
  FakeWebView& console() { return view_of(state().window.console); }
  std::uint32_t tab_id(std::size_t index) { return state().window.tabs.at(index).id; }
  // Runs the shell after handling the message, so the checks that follow see its effects. The
  // sender is the chrome unless the test names another.
  void says(const std::string& text, WindowMessageSource source = WindowMessageSource::Chrome) {
    handle_window_message(state(), text, source);
    run();
  }
  // The pointer pressed at a point inside the window, physical pixels.
  void press_at(double x, double y) { native().pointer = PointerState{Point{x, y}, true}; }
  // Returns the edge messages since the last call and empties the whole record, messages on other
  // channels included. Each call therefore sees only what is new.
  static std::vector<std::string> edge_data(FakeWebView& view) {
    std::vector<std::string> data;
    for (const auto& [channel, text] : view.deliveries)
      if (channel == "edge") data.push_back(text);
    view.deliveries.clear();
    return data;
  }
  void clear_deliveries() {
    edge_data(chrome());
    edge_data(console());
    for (Tab& tab : state().window.tabs) edge_data(view_of(tab.webview));
  }
  // Null while no flyout is open. Ask again after every message, since a message can close the
  // flyout and a kept pointer would then outlive its view.
  FakeWebView* flyout() {
    return state().window.snap_flyout ? &view_of(state().window.snap_flyout) : nullptr;
  }
};

// Each source may resize only from the edges its page touches: the chrome the top, the active tab
// the sides and the bottom, the open panel the sides and the bottom in place of the tab.
TEST_F(WindowFrameTest, ResizeOnlyFromTheEdgesEachSourceHolds) {
  struct Case {
    const char* name;
    std::string message;
    WindowMessageSource::Kind source;
    // When false, the message comes from the tab in the background.
    bool active_tab;
    bool console_open;
    Point pointer;
    std::vector<WindowEdge> expected;
  };
  const Point top_left{3, 3}, bottom{640, 838}, right{1278, 400}, middle{640, 400};
  using K = WindowMessageSource::Kind;
  // Most refusals here put the pointer near the claimed edge, so that the source alone is the
  // reason: "tab top" is pressed at (3, 3) and still refused. "Claimed edge far from the pointer"
  // is the reverse: a tab may use the bottom, but the press is 440 pixels above it.
  const Case cases[] = {
      {"chrome top-left corner", "resize:nw", K::Chrome, true, false, top_left, {WindowEdge::NW}},
      {"chrome bottom", "resize:s", K::Chrome, true, false, bottom, {}},
      {"tab bottom", "resize:s", K::Tab, true, false, bottom, {WindowEdge::S}},
      {"tab right", "resize:e", K::Tab, true, false, right, {WindowEdge::E}},
      {"tab top", "resize:n", K::Tab, true, false, top_left, {}},
      {"background tab", "resize:s", K::Tab, false, false, bottom, {}},
      {"tab bottom under the open panel", "resize:s", K::Tab, true, true, bottom, {}},
      {"tab side with the panel open", "resize:e", K::Tab, true, true, right, {WindowEdge::E}},
      {"open panel bottom", "resize:s", K::ConsolePanel, true, true, bottom, {WindowEdge::S}},
      {"open panel top", "resize:n", K::ConsolePanel, true, true, top_left, {}},
      {"closed panel", "resize:s", K::ConsolePanel, true, false, bottom, {}},
      {"claimed edge far from the pointer", "resize:s", K::Tab, true, false, middle, {}},
      {"unknown edge", "resize:south", K::Chrome, true, false, bottom, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The panel's state carries over from the case before, so it is toggled only where the case
    // wants the other one.
    if (state().window.console_open != c.console_open) toggle_dev_console(state());
    // The fake window appends to this list, and each case compares it whole.
    native().resize_edges.clear();
    press_at(c.pointer.x, c.pointer.y);
    // Starting does not promise which of the two tabs is active, so the other one is looked up by
    // its id.
    const std::uint32_t tab = c.active_tab ? state().window.active_tab
                                           : (tab_id(0) == state().window.active_tab ? tab_id(1) : tab_id(0));
    says(c.message, WindowMessageSource{c.source, tab});
    EXPECT_EQ(native().resize_edges, c.expected);
  }
}

// A resize also needs a button that is still down and a window that is neither maximised nor
// fullscreen.
TEST_F(WindowFrameTest, ResizeNeedsAHeldButtonAndARestoredWindow) {
  press_at(640, 838);
  // The position stays on the bottom edge, so only the button can be the reason for the refusal.
  native().pointer->primary_down = false;
  says("resize:s", WindowMessageSource::from_tab(state().window.active_tab));
  EXPECT_TRUE(native().resize_edges.empty()) << "released before the message came";

  press_at(640, 838);
  // Maximised and fullscreen are tried one after the other, never together, so that each has to
  // refuse on its own.
  native().maximized = true;
  says("resize:s", WindowMessageSource::from_tab(state().window.active_tab));
  native().maximized = false;
  set_window_fullscreen(state(), true);
  says("resize:s", WindowMessageSource::from_tab(state().window.active_tab));
  EXPECT_TRUE(native().resize_edges.empty());
  set_window_fullscreen(state(), false);

  // Where the window cannot tell the pointer, the engine's own press check stands.
  native().pointer.reset();
  says("resize:e", WindowMessageSource::from_tab(state().window.active_tab));
  // Exactly one entry: none of the refused messages above left an edge behind.
  EXPECT_EQ(native().resize_edges, std::vector<WindowEdge>{WindowEdge::E});
}

// Tabs and the panel can send the same texts as the chrome, so the source decides, not the
// message.
TEST_F(WindowFrameTest, OnlyTheChromeDrivesTheWindow) {
  // A press within the chrome with the button held, so a drag is not refused for want of a press.
  press_at(300, 20);
  for (const WindowMessageSource source :
       {WindowMessageSource::from_tab(state().window.active_tab), WindowMessageSource::ConsolePanel}) {
    for (const char* message : {"drag", "max", "min", "close", "fullscreen", "about", "snap:left",
                                "place:max", "snap-open:640,38"}) {
      says(message, source);
    }
  }
  // One check for each kind of effect the messages could have had. Two tabs at the end mean that
  // "about" opened none and "close" shut none.
  EXPECT_EQ(native().move_count, 0);
  EXPECT_FALSE(native().maximized);
  EXPECT_EQ(native().minimize_count, 0);
  EXPECT_FALSE(state().window.fullscreen);
  EXPECT_TRUE(native().placed.empty());
  EXPECT_FALSE(state().window.snap_flyout);
  EXPECT_EQ(state().window.tabs.size(), 2u);

  says("drag");
  EXPECT_EQ(native().move_count, 1);
  // A window move started after the release would have no button left to end it.
  native().pointer->primary_down = false;
  says("drag");
  EXPECT_EQ(native().move_count, 1) << "the button was released before the drag message";
}

// Frame state goes to the chrome as a script, edge state to each page on its own channel, and both
// are sent only when they differ from what was last told.
TEST_F(WindowFrameTest, FrameAndEdgeStateReachEveryPageWhenTheyChange) {
  says("frame-hello");
  EXPECT_EQ(take_chrome_scripts(),
            std::vector<std::string>{"window.__setFrame&&__setFrame({\"max\":false,\"fs\":false});"});
  // The chrome never holds the bottom edge, so its "bottom" is false while the other pages have
  // true.
  EXPECT_EQ(edge_data(chrome()), std::vector<std::string>{R"({"on":true,"bottom":false})"});
  EXPECT_EQ(edge_data(console()), std::vector<std::string>{R"({"on":true,"bottom":true})"});
  for (Tab& tab : state().window.tabs)
    EXPECT_EQ(edge_data(view_of(tab.webview)), std::vector<std::string>{R"({"on":true,"bottom":true})"});

  says("sync");
  EXPECT_TRUE(take_chrome_scripts().empty()) << "nothing changed";
  EXPECT_TRUE(edge_data(chrome()).empty());

  // The open panel takes the window's bottom edge from the tabs; a tab not
  // yet ready is told when it asks.
  state().window.tabs[1].ready = false;
  toggle_dev_console(state());
  run();
  EXPECT_EQ(edge_data(view_of(state().window.tabs[0].webview)),
            std::vector<std::string>{R"({"on":true,"bottom":false})"});
  EXPECT_TRUE(edge_data(view_of(state().window.tabs[1].webview)).empty());
  says("edge-hello", WindowMessageSource::from_tab(tab_id(1)));
  EXPECT_EQ(edge_data(view_of(state().window.tabs[1].webview)),
            std::vector<std::string>{R"({"on":true,"bottom":false})"});
  EXPECT_TRUE(edge_data(view_of(state().window.tabs[0].webview)).empty()) << "only the asker is answered";
  // The id matches no tab, and the message has to pass without harm.
  says("edge-hello", WindowMessageSource::from_tab(9999));  // a tab that is gone
  clear_deliveries();

  // Maximising switches the bands off once the window has settled.
  const std::size_t timers_before = platform_.fake_loop().pending_timers();
  says("max");
  EXPECT_TRUE(native().maximized);
  // The flag marks a re-sync already under way, which keeps the next two messages from starting
  // timers of their own.
  EXPECT_TRUE(state().window.sync_pending);
  says("max");  // restores; still one re-sync on its way
  // Three times "max" leaves the window maximised: on, off, on.
  says("max");
  EXPECT_EQ(platform_.fake_loop().pending_timers(), timers_before + 1);
  // Drops whatever came at once, so the next checks see only the delayed re-sync.
  take_chrome_scripts();
  // The re-sync is due after 180 ms: nothing at 179, everything one millisecond later.
  platform_.fake_loop().advance(179ms);
  EXPECT_TRUE(take_chrome_scripts().empty());
  platform_.fake_loop().advance(1ms);
  EXPECT_FALSE(state().window.sync_pending);
  EXPECT_EQ(take_chrome_scripts(),
            std::vector<std::string>{"window.__setFrame&&__setFrame({\"max\":true,\"fs\":false});"});
  // Only "on" turns false; "bottom" still tells which page holds that edge, whether or not the
  // bands are in use.
  EXPECT_EQ(edge_data(console()), std::vector<std::string>{R"({"on":false,"bottom":true})"});
}

// Opening places a view filled from a page template and tells the chrome; closing tells it again
// and gives the focus back to the button.
TEST_F(WindowFrameTest, FlyoutOpensUnderTheButtonAndClosesWithItsHandshake) {
  // Has to be set before opening, because the page is built with the theme in its text.
  state().prefs.theme = "light";
  says("snap-open:1270,38,k");
  ASSERT_TRUE(flyout());
  // The same clamping as in the placement test: 1280 - 230 - 6 = 1044.
  EXPECT_EQ(flyout()->bounds, (Rect{1044, 38, 230, 154}));
  EXPECT_EQ(flyout()->options.background, (Color{0xff, 0xff, 0xff, 255}));
  ASSERT_TRUE(flyout()->options.html);
  const std::string& page = *flyout()->options.html;
  EXPECT_NE(page.find("data-theme=\"light\""), std::string::npos);
  EXPECT_NE(page.find("maximized = false, keyboard = true, place = true"), std::string::npos);
  // A marker left in the page would mean a placeholder that was not filled in.
  for (const char* marker : {"__THEME__", "__MAX__", "__KBD__", "__PLACE__"})
    EXPECT_EQ(page.find(marker), std::string::npos) << marker;
  // Opened from the keyboard, the flyout takes the focus so that keys reach it.
  EXPECT_EQ(flyout()->focus_count, 1);
  EXPECT_EQ(take_chrome_scripts(), std::vector<std::string>{"window.__setSnap&&__setSnap(true);"});

  // Its messages travel as the chrome's.
  EXPECT_TRUE(flyout()->handlers().on_message);
  flyout()->post_message("win:snap-close", "about:blank");
  run();
  EXPECT_FALSE(flyout());
  const int chrome_focus = chrome().focus_count;
  // The order counts: the chrome first hears that the flyout is closed, then it is asked to focus
  // the button.
  EXPECT_EQ(take_chrome_scripts(), (std::vector<std::string>{"window.__setSnap&&__setSnap(false);",
                                                             "window.__focusMax&&__focusMax();"}));
  EXPECT_GE(chrome_focus, 1);

  says("snap-close");
  EXPECT_TRUE(take_chrome_scripts().empty()) << "nothing open, nothing said";

  // A request that does not parse opens nothing.
  for (const char* bad : {"snap-open:x,38", "snap-open:", "snap-open:1;2", "snap-open:,38"}) says(bad);
  EXPECT_FALSE(flyout());
  // Snapping has no meaning for a fullscreen window, so even a well-formed request is refused
  // there.
  set_window_fullscreen(state(), true);
  says("snap-open:640,38");
  EXPECT_FALSE(flyout());
}

// The window answers a click on the new-tab button itself; like any press in
// the chrome, it closes the flyout.
TEST_F(WindowFrameTest, AClickOnTheNewTabButtonClosesTheFlyout) {
  says("snap-open:640,38");
  ASSERT_TRUE(flyout());
  const std::size_t tabs = state().window.tabs.size();
  native_of(state().window).emit(WindowAreaClicked{});
  run();
  EXPECT_FALSE(flyout());
  // The click does both: it closes the flyout and still opens its tab.
  EXPECT_EQ(state().window.tabs.size(), tabs + 1);
}

// Two flags, "btn" and "fly", tell where the pointer is. Opened by pointer, the flyout closes once
// both are off; opened by keyboard, leaving the button does not close it, but leaving the flyout
// does.
TEST_F(WindowFrameTest, FlyoutStaysWhileThePointerIsOverTheButtonOrTheFlyout) {
  struct Step {
    const char* hover;
    bool open_after;
  };
  struct Case {
    const char* name;
    bool keyboard;
    std::vector<Step> steps;
  };
  // In the first case "btn:0" comes while "fly" is on, so the flyout stays, and "fly:0" then
  // closes it. A value other than "1", a missing one included, counts as off, so the bare "btn"
  // clears that flag.
  const Case cases[] = {
      {"pointer: into the flyout, then out of the button",
       false,
       {{"fly:1", true}, {"btn:0", true}, {"fly:0", false}}},
      {"pointer: leaving the button alone", false, {{"btn:0", false}}},
      {"pointer: a flag other than 1 is off", false, {{"fly:1", true}, {"btn:0", true}, {"fly:1x", false}}},
      {"pointer: unknown parts change nothing, a bare part is off",
       false,
       {{"max:0", true}, {"fly:1", true}, {"btn:1", true}, {"btn", true}, {"fly:", false}}},
      {"keyboard: crossing the button", true, {{"btn:1", true}, {"btn:0", true}}},
      {"keyboard: leaving the flyout", true, {{"fly:1", true}, {"fly:0", false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    says(c.keyboard ? "snap-open:640,38,k" : "snap-open:640,38");
    ASSERT_TRUE(flyout());
    for (const Step& step : c.steps) {
      says(std::string("snap-hover:") + step.hover);
      EXPECT_EQ(flyout() != nullptr, step.open_after) << step.hover;
    }
    // Some cases end with the flyout open. Closing a closed one does nothing, so this is sent
    // after each case.
    says("snap-close");
  }
}

// "snap:" comes from the flyout's layouts and "place:" sets plain bounds; they differ only for
// "max" here.
TEST_F(WindowFrameTest, LayoutsPlaceTheWindowOnTheWorkArea) {
  says("snap-open:640,38");
  // A maximised window has to be restored before it can take the bounds of a layout.
  native().maximized = true;
  says("snap:left");
  EXPECT_FALSE(flyout());
  EXPECT_FALSE(native().maximized);
  EXPECT_EQ(native().placed, std::vector<Rect>{(Rect{0, 0, 960, 1040})});

  says("snap:max");
  EXPECT_TRUE(native().maximized);
  EXPECT_EQ(native().placed.size(), 1u) << "max maximises, it does not place";

  native().maximized = false;
  // Fills the work area as ordinary bounds and leaves the window restored, unlike "snap:max"
  // above.
  says("place:max");
  EXPECT_EQ(native().placed.back(), (Rect{0, 0, 1920, 1040}));
  EXPECT_FALSE(native().maximized);

  native().placed.clear();
  for (const char* ignored : {"snap:centre", "place:", "snap:"}) says(ignored);
  // Without a known work area there is nothing to compute a layout from, so both messages below
  // are dropped.
  native().work.reset();
  says("snap:r3");
  says("place:tl");
  set_window_fullscreen(state(), true);
  // The work area is back, which leaves fullscreen as the only reason to ignore the next two.
  native().work = Rect{0, 0, 1920, 1040};
  says("snap:tl");
  says("snap:max");
  EXPECT_TRUE(native().placed.empty());
  EXPECT_FALSE(native().maximized);
}

TEST_F(WindowFrameTest, CaptionButtons) {
  says("fullscreen");
  EXPECT_TRUE(state().window.fullscreen);
  EXPECT_TRUE(native().fullscreen);
  says("max");
  EXPECT_FALSE(native().maximized) << "no maximising in fullscreen";
  says("fullscreen");
  EXPECT_FALSE(native().fullscreen);

  says("min");
  EXPECT_EQ(native().minimize_count, 1);

  says("about");
  ASSERT_EQ(state().window.tabs.size(), 3u);
  const std::uint32_t about = state().window.active_tab;
  EXPECT_EQ(state().window.tabs.back().url, "about:version");
  // Moves away from the about tab, so that the second "about" has to bring it to the front again
  // and not merely find it active.
  select_tab(state(), tab_id(0));
  run();
  says("about");
  EXPECT_EQ(state().window.tabs.size(), 3u) << "the open about tab is reused";
  EXPECT_EQ(state().window.active_tab, about);
}

// The panel's messages arrive as user events with a prefix: "win:" goes through the same source
// rules as above, "key:" runs a shortcut's command.
TEST_F(WindowFrameTest, ConsolePanelMessages) {
  toggle_dev_console(state());
  run();
  ASSERT_TRUE(state().window.console_open);
  press_at(640, 838);
  post(user_event::ConsolePanelMessage{"win:resize:s", state().window.id});
  EXPECT_EQ(native().resize_edges, std::vector<WindowEdge>{WindowEdge::S});
  // The panel may resize, but the other window commands stay with the chrome.
  post(user_event::ConsolePanelMessage{"win:max", state().window.id});
  EXPECT_FALSE(native().maximized);
  // The close button.
  post(user_event::ConsolePanelMessage{"key:devconsole", state().window.id});
  EXPECT_FALSE(state().window.console_open);
  EXPECT_FALSE(console().visible);
}

}  // namespace
}  // namespace velmorin
