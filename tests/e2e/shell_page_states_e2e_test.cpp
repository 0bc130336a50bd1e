// A page that changes its own address without a load, in the real browser
// driven with real keys and clicks: the address the tab names (which the bar
// shows and the session file keeps) follows every change of the main frame's
// document, Back and Forward step through those states with no request while
// the page gets its popstate, F5 and Ctrl+D take the address shown, a restart
// reopens it, and a frame of another site changes nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "base/files.h"
#include "browser_in_use.h"
#include "storage/storage.h"

namespace velmorin::e2e {
namespace {

using namespace std::chrono_literals;

// How long a change may take to reach the tab and the session file (it goes
// out with the chrome's next frame): longer on a busy machine, where the
// page's process and the chrome's run that much later.
std::chrono::milliseconds follows() {
  return start_wait(15s);
}

// Keys typed into the page change its address; each state reports its
// popstate to the server. The frame (of another origin) pushes a state of
// its own when asked.
std::string spa_page(const std::string& frame_url) {
  return R"(<!doctype html><html><head><title>SPA</title><style>
body{margin:0;height:100vh} a{position:fixed;top:0;left:0}
iframe{position:fixed;bottom:0;right:0;width:200px;height:80px;border:0}
</style></head><body><a id=frag href="#frag">frag</a><iframe id=frame src=")" +
         frame_url + R"("></iframe><script>
var seen = 0;
addEventListener('popstate', function () {
  new Image().src = '/seen/popstate/' + (++seen) + '?at=' + encodeURIComponent(location.pathname + location.hash);
});
var steps = {
  '1': function () { history.pushState(1, '', '/spa/one'); },
  '2': function () { history.pushState(2, '', '/spa/two'); },
  '3': function () { history.replaceState(3, '', '/spa/three'); },
  '4': function () { document.getElementById('frag').click(); },
  '5': function () { location.hash = 'x'; },
  '6': function () { history.back(); },
  '7': function () { frame.contentWindow.postMessage('push', '*'); },
};
document.addEventListener('keydown', function (e) { var step = steps[e.key]; if (step) step(); });
</script></body></html>)";
}

constexpr char kFramePage[] = R"(<!doctype html><body>frame<script>
addEventListener('message', function () {
  history.pushState(1, '', '/frame/moved');
  new Image().src = '/seen/frame-pushed';
});
</script></body>)";

class PageStates : public BrowserInUse {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(BrowserInUse::SetUp());
    // The frame comes from the same server under another name: another origin.
    for (const char* path : {"/spa", "/spa/one", "/spa/two", "/spa/three"})
      serve_page(path, spa_page(server_.url("/frame", "localhost")));
    serve_page("/frame", kFramePage);
  }

  std::string at(const std::string& path) const { return server_.url(path); }

  // The address of the active tab as the session file keeps it: the bar's.
  std::string tab_address() {
    const auto text = read_file(home_.path() / "Velmorin" / "tabs.json");
    if (!text) return {};
    const auto session = nlohmann::json::parse(*text, nullptr, false);
    if (!session.is_object() || !session["urls"].is_array() || !session["active"].is_number_unsigned())
      return {};
    const auto active = session["active"].get<std::size_t>();
    if (active >= session["urls"].size() || !session["urls"][active].is_string()) return {};
    return session["urls"][active].get<std::string>();
  }
  bool tab_names(const std::string& url) {
    return wait_until([&] { return tab_address() == url; }, follows());
  }

  int requests_starting(const std::string& prefix) const {
    const auto all = server_.requests();
    return static_cast<int>(std::count_if(
        all.begin(), all.end(), [&](const std::string& target) { return target.starts_with(prefix); }));
  }

  void press(const std::string& keys) {
    ASSERT_EQ(run_xdotool(screen_.name(), {"key", "--clearmodifiers", keys}), 0) << keys;
  }
  // A real click on the page's own document (away from its link and frame),
  // which gives it the keyboard.
  void click_into_page() { click_in_window(kWindowWidth / 2, 300); }
  // How a row of a table acts, as a person would.
  enum class By { PageKeys, BackButton, ForwardButton, Typing };
  // `what` is the keys pressed in the page, or the address typed.
  void act(By by, const std::string& what) {
    switch (by) {
      case By::PageKeys:
        ASSERT_NO_FATAL_FAILURE(click_into_page());
        ASSERT_NO_FATAL_FAILURE(press(what));
        break;
      case By::BackButton:
        click("#btn-back", 1);
        break;
      case By::ForwardButton:
        click("#btn-forward", 1);
        break;
      case By::Typing:
        type_into_address_bar(what, 1);
        break;
    }
  }
  void quit() {
    click("#btn-close", 1);
    ASSERT_TRUE(wait_until([&] { return !browser_->running(); }, 30s)) << "the browser did not quit";
  }
};

TEST_F(PageStates, TheBarBackForwardReloadAndRestartFollowThePagesOwnStates) {
  ASSERT_NO_FATAL_FAILURE(open_browser("", {at("/spa")}, "SPA \u2014 Velmorin"));
  ASSERT_TRUE(tab_names(at("/spa")));
  ASSERT_TRUE(wait_for_requests("/frame", 1));

  struct Row {
    const char* what;
    By by;
    const char* keys;  // for PageKeys
    std::string address;
    bool popstate;
  };
  const Row rows[] = {
      {"history.pushState", By::PageKeys, "1", at("/spa/one"), false},
      {"another pushState", By::PageKeys, "2", at("/spa/two"), false},
      {"history.replaceState", By::PageKeys, "3", at("/spa/three"), false},
      {"a fragment link", By::PageKeys, "4", at("/spa/three#frag"), false},
      {"location.hash =", By::PageKeys, "5", at("/spa/three#x"), false},
      {"the page's history.back()", By::PageKeys, "6", at("/spa/three#frag"), true},
      {"the Back button", By::BackButton, "", at("/spa/three"), true},
      {"Alt+Left", By::PageKeys, "alt+Left", at("/spa/one"), true},
      {"the Forward button", By::ForwardButton, "", at("/spa/three"), true},
      {"Alt+Right", By::PageKeys, "alt+Right", at("/spa/three#frag"), true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const int loads = requests_starting("/spa");
    const int popstates = requests_starting("/seen/popstate/");
    ASSERT_NO_FATAL_FAILURE(act(row.by, row.keys));
    EXPECT_TRUE(tab_names(row.address)) << "the tab names " << tab_address();
    if (row.popstate) {
      EXPECT_TRUE(wait_until([&] { return requests_starting("/seen/popstate/") > popstates; }, follows()))
          << "the page saw no popstate";
    }
    EXPECT_EQ(requests_starting("/spa"), loads) << "a step between the page's states loaded a page";
  }

  {
    SCOPED_TRACE("a frame of another origin pushes a state of its own");
    ASSERT_NO_FATAL_FAILURE(click_into_page());
    ASSERT_NO_FATAL_FAILURE(press("7"));
    ASSERT_TRUE(wait_for_requests("/seen/frame-pushed", 1));
    ASSERT_NO_FATAL_FAILURE(press("5"));
    EXPECT_TRUE(tab_names(at("/spa/three#x"))) << "the tab names " << tab_address();
    // Back steps over the frame's own state to the page's, without a load.
    const int loads = requests_starting("/spa");
    click("#btn-back", 1);
    EXPECT_TRUE(tab_names(at("/spa/three#frag"))) << "the tab names " << tab_address();
    EXPECT_EQ(requests_starting("/spa"), loads);
  }

  {
    SCOPED_TRACE("F5 reloads the address shown");
    ASSERT_NO_FATAL_FAILURE(click_into_page());
    ASSERT_NO_FATAL_FAILURE(press("F5"));
    EXPECT_TRUE(wait_for_requests("/spa/three", 1)) << "F5 did not reload /spa/three";
    EXPECT_EQ(server_.request_count("/spa/two"), 0);
    EXPECT_TRUE(tab_names(at("/spa/three#frag"))) << "the tab names " << tab_address();
  }

  {
    SCOPED_TRACE("Ctrl+D, then quit and start again");
    ASSERT_NO_FATAL_FAILURE(click_into_page());
    ASSERT_NO_FATAL_FAILURE(press("1"));
    ASSERT_TRUE(tab_names(at("/spa/one")));
    ASSERT_NO_FATAL_FAILURE(press("ctrl+d"));
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_EQ(tab_address(), at("/spa/one"));
    {
      auto storage = open_storage(home_.path() / "Velmorin" / "velmorin.db");
      ASSERT_TRUE(storage) << storage.error().display();
      auto bookmarks = list_bookmarks(*storage);
      ASSERT_TRUE(bookmarks) << bookmarks.error().display();
      ASSERT_EQ(bookmarks->size(), 1u);
      EXPECT_EQ(bookmarks->front().url, at("/spa/one"));
    }
    start_browser("");
    EXPECT_TRUE(wait_for_requests("/spa/one", 1)) << "the restart did not reopen /spa/one";
    EXPECT_TRUE(wait_for_window_title("SPA \u2014 Velmorin")) << window_title();
  }
}

// A page that changes its address many times a frame does not keep the
// window from the user: the address typed into the bar goes in.
TEST_F(PageStates, AFloodOfReplaceStateDoesNotHoldUpTheUsersTyping) {
  serve_page("/flood", R"(<!doctype html><title>Flood</title><script>
var n = 0;
setInterval(function () {
  try { for (var i = 0; i < 50; ++i) history.replaceState(null, '', '/flood?' + (++n)); } catch (e) {}
}, 0);
</script>flood)");
  serve_page("/typed", titled_page("Typed"));
  ASSERT_NO_FATAL_FAILURE(open_browser("", {at("/flood")}, "Flood \u2014 Velmorin"));
  ASSERT_TRUE(wait_until([&] { return tab_address().starts_with(at("/flood?")); }, follows()))
      << "the tab names " << tab_address();
  type_into_address_bar(at("/typed"), 1);
  EXPECT_TRUE(wait_for_window_title("Typed \u2014 Velmorin"))
      << window_title() << "; requests for /typed: " << server_.request_count("/typed");
  EXPECT_TRUE(tab_names(at("/typed"))) << "the tab names " << tab_address();
}

// A page long enough to scroll to its fragment; each change of its fragment
// reaches the server.
constexpr char kFragmentsPage[] = R"(<!doctype html><html><head><title>Fragments</title></head>
<body style="margin:0"><div style="height:3000px">top</div><p id=typed>typed</p>
<div style="height:3000px"></div><script>
var changes = 0;
addEventListener('hashchange', function () {
  new Image().src = '/seen/hashchange/' + (++changes) + '?at=' + encodeURIComponent(location.hash);
});
</script></body></html>)";

TEST_F(PageStates, TheUsersFragmentLoadsAreStatesOfThePage) {
  serve_page("/spa3", kFragmentsPage);
  ASSERT_NO_FATAL_FAILURE(open_browser("", {at("/spa3")}, "Fragments \u2014 Velmorin"));
  ASSERT_TRUE(tab_names(at("/spa3")));

  struct Row {
    const char* what;
    By by;
    std::string input;  // the keys pressed or the address typed
    std::string address;
    bool loads;  // else the page sees its fragment change, without a request
  };
  const Row rows[] = {
      {"the page's address with a fragment typed", By::Typing, at("/spa3#typed"), at("/spa3#typed"), false},
      {"Back to the page's first state", By::BackButton, "", at("/spa3"), false},
      {"Forward to the fragment", By::ForwardButton, "", at("/spa3#typed"), false},
      {"Back again", By::BackButton, "", at("/spa3"), false},
      {"F5", By::PageKeys, "F5", at("/spa3"), true},
      {"Forward into the fragment after the reload", By::ForwardButton, "", at("/spa3#typed"), false},
      {"Back after it", By::BackButton, "", at("/spa3"), false},
      {"Forward after that", By::ForwardButton, "", at("/spa3#typed"), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const int loads = server_.request_count("/spa3");
    const int changes = requests_starting("/seen/hashchange/");
    ASSERT_NO_FATAL_FAILURE(act(row.by, row.input));
    EXPECT_TRUE(tab_names(row.address)) << "the tab names " << tab_address();
    if (row.loads) {
      EXPECT_TRUE(wait_for_requests("/spa3", loads + 1)) << "the page was not loaded again";
      ASSERT_TRUE(wait_for_window_title("Fragments \u2014 Velmorin")) << window_title();
    } else {
      EXPECT_TRUE(wait_until([&] { return requests_starting("/seen/hashchange/") > changes; }, follows()))
          << "the page saw no change of its fragment";
      EXPECT_EQ(server_.request_count("/spa3"), loads) << "a step to a fragment loaded the page";
    }
  }
}

// Another document's history.back() and history.go(-1), each by a key.
constexpr char kSecondPage[] = R"(<!doctype html><title>Second</title>
<body style="margin:0;height:100vh">second<script>
document.addEventListener('keydown', function (e) {
  if (e.key === 'b') history.back();
  if (e.key === 'g') history.go(-1);
});
</script></body>)";

TEST_F(PageStates, APagesOwnBackIntoThePageBeforeStepsTheTabBack) {
  serve_page("/first", titled_page("First"));
  serve_page("/second", kSecondPage);
  ASSERT_NO_FATAL_FAILURE(open_browser("", {at("/first")}, "First \u2014 Velmorin"));
  type_into_address_bar(at("/second"), 1);
  ASSERT_TRUE(wait_for_window_title("Second \u2014 Velmorin")) << window_title();

  for (const char* call : {"b", "g"}) {
    SCOPED_TRACE(call == std::string("b") ? "history.back()" : "history.go(-1)");
    const int firsts = server_.request_count("/first");
    ASSERT_NO_FATAL_FAILURE(click_into_page());
    ASSERT_NO_FATAL_FAILURE(press(call));
    EXPECT_TRUE(wait_for_requests("/first", firsts + 1)) << "the page did not go back";
    EXPECT_TRUE(tab_names(at("/first"))) << "the tab names " << tab_address();
    // One entry each way: Forward returns to the page, and Back from there
    // goes to the page before, not round again.
    click("#btn-forward", 1);
    EXPECT_TRUE(tab_names(at("/second"))) << "Forward did not return: the tab names " << tab_address();
    click("#btn-back", 1);
    EXPECT_TRUE(tab_names(at("/first"))) << "the tab names " << tab_address();
    click("#btn-forward", 1);
    ASSERT_TRUE(tab_names(at("/second"))) << "the tab names " << tab_address();
    ASSERT_TRUE(wait_for_window_title("Second \u2014 Velmorin")) << window_title();
  }
}

// A page whose own history.back() and history.forward() go by keys.
std::string stepping_page(const std::string& title) {
  return "<!doctype html><title>" + title + "</title><body style=\"margin:0;height:100vh\">" + title +
         R"(<script>
document.addEventListener('keydown', function (e) {
  if (e.key === 'b') history.back();
  if (e.key === 'f') history.forward();
});
</script></body>)";
}

// The engine's own forward from a document with two entries ahead of it: the
// tab steps onto the next and keeps the one after it for the user's Forward.
TEST_F(PageStates, APagesOwnForwardKeepsTheEntriesAheadOfIt) {
  for (const char* name : {"One", "Two", "Three"}) serve_page("/" + std::string(name), stepping_page(name));
  ASSERT_NO_FATAL_FAILURE(open_browser("", {at("/One")}, "One \u2014 Velmorin"));
  for (const char* name : {"Two", "Three"}) {
    type_into_address_bar(at("/" + std::string(name)), 1);
    ASSERT_TRUE(wait_for_window_title(std::string(name) + " \u2014 Velmorin")) << window_title();
  }
  struct Row {
    const char* what;
    const char* key;
    const char* name;
  };
  const Row rows[] = {
      {"history.back() from the third", "b", "Two"},
      {"history.back() from the second", "b", "One"},
      {"history.forward() with two entries ahead", "f", "Two"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_NO_FATAL_FAILURE(click_into_page());
    ASSERT_NO_FATAL_FAILURE(press(row.key));
    ASSERT_TRUE(tab_names(at("/" + std::string(row.name)))) << "the tab names " << tab_address();
    ASSERT_TRUE(wait_for_window_title(std::string(row.name) + " \u2014 Velmorin")) << window_title();
  }
  click("#btn-forward", 1);
  ASSERT_TRUE(tab_names(at("/Three"))) << "Forward lost the last page: the tab names " << tab_address();
  for (const char* name : {"/Two", "/One"}) {
    click("#btn-back", 1);
    EXPECT_TRUE(tab_names(at(name))) << "the tab names " << tab_address();
  }
}

// A page that adds a hundred states as it loads, without the user doing
// anything; and one that adds a state at each of the user's clicks.
constexpr char kFloodPage[] = R"(<!doctype html><title>Flood</title>
<body style="margin:0;height:100vh">flood<script>
for (var i = 1; i <= 100; ++i) history.pushState(i, '', '/flood?' + i);
</script></body>)";
constexpr char kClicksPage[] = R"(<!doctype html><title>Clicks</title>
<body style="margin:0;height:100vh">clicks<script>
var n = 0;
document.addEventListener('click', function () { history.pushState(++n, '', '/clicks?' + n); });
</script></body>)";

TEST_F(PageStates, StatesAPageAddsWithoutTheUserDoNotHoldTheUsersBack) {
  serve_page("/before", titled_page("Before"));
  serve_page("/flood", kFloodPage);
  serve_page("/clicks", kClicksPage);
  ASSERT_NO_FATAL_FAILURE(open_browser("", {at("/before")}, "Before \u2014 Velmorin"));
  {
    SCOPED_TRACE("a hundred states pushed as the page loads");
    type_into_address_bar(at("/flood"), 1);
    ASSERT_TRUE(tab_names(at("/flood?100"))) << "the tab names " << tab_address();
    const int befores = server_.request_count("/before");
    click("#btn-back", 1);
    EXPECT_TRUE(tab_names(at("/before")))
        << "one Back did not leave the page: the tab names " << tab_address();
    EXPECT_TRUE(wait_for_requests("/before", befores + 1)) << "the page before was not loaded again";
    click("#btn-forward", 1);
    EXPECT_TRUE(tab_names(at("/flood?100"))) << "the tab names " << tab_address();
  }
  {
    SCOPED_TRACE("states that follow the user's clicks");
    type_into_address_bar(at("/clicks"), 1);
    ASSERT_TRUE(wait_for_window_title("Clicks \u2014 Velmorin")) << window_title();
    for (const char* path : {"/clicks?1", "/clicks?2", "/clicks?3"}) {
      ASSERT_NO_FATAL_FAILURE(click_into_page());
      ASSERT_TRUE(tab_names(at(path))) << "the tab names " << tab_address();
    }
    const int loads = requests_starting("/clicks");
    for (const char* path : {"/clicks?2", "/clicks?1", "/clicks"}) {
      click("#btn-back", 1);
      EXPECT_TRUE(tab_names(at(path))) << "the tab names " << tab_address();
    }
    EXPECT_EQ(requests_starting("/clicks"), loads) << "Back between the states loaded the page";
  }
}

// Pages that take one click for leave to keep the user: a hundred states at
// once; states from a timer, and one more each time the user's Back lands on
// a state; new documents of their own with no click. The timer and the hops
// end, so that each check waits on a state that stays.
constexpr char kBannerPage[] = R"(<!doctype html><title>Banner</title>
<body style="margin:0;height:100vh">accept<script>
document.addEventListener('click', function () {
  for (var i = 1; i <= 100; ++i) history.pushState(i, '', '/banner?' + i);
});
</script></body>)";
constexpr char kTimerPage[] = R"(<!doctype html><title>Timer</title>
<body style="margin:0;height:100vh">timer<script>
var n = 0;
function push() { history.pushState(++n, '', '/timer?' + n); }
document.addEventListener('click', function () {
  var timer = setInterval(function () { push(); if (n === 20) clearInterval(timer); }, 150);
}, {once: true});
addEventListener('popstate', push);
</script></body>)";
// Sends itself on to the other address three times, from a timer.
constexpr char kHopPage[] = R"(<!doctype html><title>Hop</title><body>hop<script>
var hop = Number(location.search.slice(1)) || 0;
var other = location.pathname === '/hop/a' ? '/hop/b' : '/hop/a';
if (hop < 3) setTimeout(function () { location.href = other + '?' + (hop + 1); }, 200);
</script></body>)";

TEST_F(PageStates, OneUserActionGivesThePageNoHoldOnBack) {
  serve_page("/before", titled_page("Before"));
  serve_page("/banner", kBannerPage);
  serve_page("/timer", kTimerPage);
  serve_page("/hop/a", kHopPage);
  serve_page("/hop/b", kHopPage);
  ASSERT_NO_FATAL_FAILURE(open_browser("", {at("/before")}, "Before \u2014 Velmorin"));
  {
    SCOPED_TRACE("one click, then a hundred states");
    type_into_address_bar(at("/banner"), 1);
    ASSERT_TRUE(wait_for_window_title("Banner \u2014 Velmorin")) << window_title();
    ASSERT_NO_FATAL_FAILURE(click_into_page());
    ASSERT_TRUE(tab_names(at("/banner?100"))) << "the tab names " << tab_address();
    // The state clicked on made room for the hundredth (the engine keeps no
    // more), and the page added every other one: one Back leaves the page.
    click("#btn-back", 1);
    EXPECT_TRUE(tab_names(at("/before"))) << "one Back did not leave the page: " << tab_address();
  }
  {
    SCOPED_TRACE("states from a timer after one click, and one at each Back");
    type_into_address_bar(at("/timer"), 1);
    ASSERT_TRUE(wait_for_window_title("Timer \u2014 Velmorin")) << window_title();
    ASSERT_NO_FATAL_FAILURE(click_into_page());
    ASSERT_TRUE(tab_names(at("/timer?20"))) << "the tab names " << tab_address();
    // Back lands on the state clicked on, which the page leaves again by
    // itself; the next Back leaves the page.
    click("#btn-back", 1);
    EXPECT_TRUE(tab_names(at("/timer?21"))) << "Back stopped in the timer's states: " << tab_address();
    click("#btn-back", 1);
    EXPECT_TRUE(tab_names(at("/before"))) << "two Back presses did not leave the page: " << tab_address();
  }
  {
    SCOPED_TRACE("new documents without a click");
    type_into_address_bar(at("/hop/a"), 1);
    ASSERT_TRUE(tab_names(at("/hop/b?3"))) << "the page did not send itself on: " << tab_address();
    ASSERT_TRUE(wait_for_window_title("Hop \u2014 Velmorin")) << window_title();
    click("#btn-back", 1);
    EXPECT_TRUE(tab_names(at("/before"))) << "one Back did not leave the page: " << tab_address();
    click("#btn-forward", 1);
    EXPECT_TRUE(tab_names(at("/hop/b?3"))) << "Forward stopped on the way: " << tab_address();
  }
}

// Pushes a state every 150 ms from its load on; a click ("Accept") reports
// the state it was made on, and the timer ends ten states later. The click
// is the page's at its press: on a busy machine a state may come between
// the button's press and its release.
constexpr char kTickerPage[] = R"(<!doctype html><title>Ticker</title>
<body style="margin:0;height:100vh">accept<script>
var n = 0, left = -1;
var timer = setInterval(function () {
  history.pushState(++n, '', '/ticker?' + n);
  if (left > 0 && --left === 0) clearInterval(timer);
}, 150);
document.addEventListener('mousedown', function () {
  if (left >= 0) return;
  left = 10;
  new Image().src = '/seen/accepted?at=' + encodeURIComponent(location.pathname + location.search);
});
</script></body>)";

TEST_F(PageStates, BackAfterOneClickAmidATimersStatesStopsOnlyWhereTheUserClicked) {
  serve_page("/before", titled_page("Before"));
  serve_page("/ticker", kTickerPage);
  ASSERT_NO_FATAL_FAILURE(open_browser("", {at("/before")}, "Before \u2014 Velmorin"));
  type_into_address_bar(at("/ticker"), 1);
  ASSERT_TRUE(wait_for_window_title("Ticker \u2014 Velmorin")) << window_title();
  ASSERT_TRUE(wait_until([&] { return tab_address().starts_with(at("/ticker?")); }, follows()))
      << "the timer pushed nothing: " << tab_address();
  ASSERT_NO_FATAL_FAILURE(click_into_page());
  // Where the click was made, as the page itself saw it.
  std::string clicked_on;
  ASSERT_TRUE(wait_until(
      [&] {
        for (const std::string& target : server_.requests())
          if (target.starts_with("/seen/accepted?at=")) clicked_on = target.substr(target.find('=') + 1);
        return !clicked_on.empty();
      },
      follows()))
      << "the click never reached the page";
  for (auto [encoded, plain] : {std::pair{"%2F", "/"}, std::pair{"%3F", "?"}})
    for (auto pos = clicked_on.find(encoded); pos != std::string::npos; pos = clicked_on.find(encoded))
      clicked_on.replace(pos, 3, plain);
  const int clicked_n =
      clicked_on == "/ticker" ? 0 : std::stoi(clicked_on.substr(std::string("/ticker?").size()));
  ASSERT_TRUE(tab_names(at("/ticker?" + std::to_string(clicked_n + 10))))
      << "the tab names " << tab_address();

  click("#btn-back", 1);
  EXPECT_TRUE(tab_names(at(clicked_on)))
      << "Back did not land on the state clicked on, " << clicked_on << ": " << tab_address();
  click("#btn-back", 1);
  EXPECT_TRUE(tab_names(at("/before"))) << "two Back presses did not leave the page: " << tab_address();
}

// An app whose clicks each open the next route: at once, or once a fetch
// the server holds 1.5 s has come back.
constexpr char kRoutesPage[] = R"(<!doctype html><title>Routes</title>
<body style="margin:0;height:100vh">routes<script>
var n = 0;
function route() { history.pushState(++n, '', location.pathname + '?route' + n); }
document.addEventListener('click', function () {
  if (location.pathname === '/routes/fetched') fetch('/routes/api').then(function (r) { return r.text(); }).then(route);
  else route();
});
</script></body>)";

TEST_F(PageStates, AnAppsRoutesOpenedByTheUsersClicksAreStops) {
  serve_page("/before", titled_page("Before"));
  serve_page("/routes/at-once", kRoutesPage);
  serve_page("/routes/fetched", kRoutesPage);
  server_.set_answer("/routes/api", {.body = "{}",
                                     .content_type = "application/json",
                                     .headers = {{"Cache-Control", "no-store"}},
                                     .delay = std::chrono::milliseconds(1500)});
  ASSERT_NO_FATAL_FAILURE(open_browser("", {at("/before")}, "Before \u2014 Velmorin"));
  for (const std::string path : {"/routes/at-once", "/routes/fetched"}) {
    SCOPED_TRACE(path);
    type_into_address_bar(at(path), 1);
    ASSERT_TRUE(tab_names(at(path))) << "the tab names " << tab_address();
    ASSERT_TRUE(wait_for_window_title("Routes \u2014 Velmorin")) << window_title();
    for (const char* route : {"?route1", "?route2"}) {
      ASSERT_NO_FATAL_FAILURE(click_into_page());
      ASSERT_TRUE(tab_names(at(path + route))) << "the tab names " << tab_address();
    }
    for (const std::string stop : {path + "?route1", path, std::string("/before")}) {
      click("#btn-back", 1);
      EXPECT_TRUE(tab_names(at(stop))) << "Back did not stop at " << stop << ": " << tab_address();
    }
  }
}

// Sends itself on to the other address three times, from a timer, and
// makes its forty frames navigate while each hop is on its way (held by
// the server): at once, and again once the hop has started.
constexpr char kFramedHopPage[] = R"(<!doctype html><title>Framed hop</title><body>hop<script>
var hop = Number(location.search.slice(1)) || 0;
var other = location.pathname === '/fhop/a' ? '/fhop/b' : '/fhop/a';
var frames = [];
for (var i = 0; i < 40; ++i) frames.push(document.body.appendChild(document.createElement('iframe')));
var loads = 0;
function navigate_frames() { frames.forEach(function (f) { f.src = '/fhop/frame?' + (++loads); }); }
if (hop < 3) setTimeout(function () {
  location.href = other + '?' + (hop + 1);
  navigate_frames();
  setTimeout(navigate_frames, 300);
}, 200);
</script></body>)";
// A link over the whole page to /flink/b, and a frame that keeps loading
// that same address by itself while the user follows the link.
constexpr char kFramedLinkPage[] = R"(<!doctype html><title>Framed link</title>
<body style="margin:0"><a href="/flink/b" style="display:block;height:100vh">to b</a>
<iframe style="position:fixed;bottom:0;right:0;width:40px;height:40px;border:0"></iframe><script>
var frame = document.querySelector('iframe');
setInterval(function () { frame.src = frame.src.endsWith('/flink/b') ? 'about:blank' : '/flink/b'; }, 25);
</script></body>)";

TEST_F(PageStates, FramesNavigatingMeanwhileDoNotDecideWhoStartedThePagesLoad) {
  serve_page("/before", titled_page("Before"));
  const auto held = [](std::string html) {
    return LoopbackHttpServer::Answer{.body = std::move(html),
                                      .headers = {{"Cache-Control", "no-store"}},
                                      .delay = std::chrono::milliseconds(1000)};
  };
  server_.set_answer("/fhop/a", held(kFramedHopPage));
  server_.set_answer("/fhop/b", held(kFramedHopPage));
  serve_page("/fhop/frame", "<!doctype html>frame");
  serve_page("/flink/a", kFramedLinkPage);
  server_.set_answer("/flink/b", held(titled_page("Linked")));
  ASSERT_NO_FATAL_FAILURE(open_browser("", {at("/before")}, "Before \u2014 Velmorin"));
  {
    SCOPED_TRACE("a page's own hops, forty frames navigating during each");
    type_into_address_bar(at("/fhop/a"), 1);
    ASSERT_TRUE(tab_names(at("/fhop/b?3"))) << "the page did not send itself on: " << tab_address();
    ASSERT_TRUE(wait_for_window_title("Framed hop \u2014 Velmorin")) << window_title();
    click("#btn-back", 1);
    EXPECT_TRUE(tab_names(at("/before"))) << "one Back did not leave the page: " << tab_address();
  }
  {
    SCOPED_TRACE("a link the user follows while a frame loads its address");
    type_into_address_bar(at("/flink/a"), 1);
    ASSERT_TRUE(wait_for_window_title("Framed link \u2014 Velmorin")) << window_title();
    ASSERT_TRUE(wait_for_requests("/flink/b", 2)) << "the frame never loaded the link's address";
    ASSERT_NO_FATAL_FAILURE(click_into_page());
    ASSERT_TRUE(tab_names(at("/flink/b"))) << "the link was not followed: " << tab_address();
    ASSERT_TRUE(wait_for_window_title("Linked \u2014 Velmorin")) << window_title();
    click("#btn-back", 1);
    EXPECT_TRUE(tab_names(at("/flink/a")))
        << "Back passed over the page the user left by a click: " << tab_address();
  }
}

// Pages that send themselves on to /moved-on with no gesture: once a word
// is typed into the field over the whole page (which tells the server when
// it takes the keyboard), by a timer that waits until
// the page is 7 s old and the last key 6 s (with ?reload, the page first
// reloads itself so, and the new document moves on 300 ms after its load;
// with ?focus, the page gives its field the focus itself; with ?q=, each
// change of the field puts it into the address with history.replaceState);
// a second and a half after a click on the button over the whole page
// ("Saved!"); and with nobody touching it, 300 ms after the load.
constexpr char kTypedInPage[] = R"(<!doctype html><title>Typed in</title><body style="margin:0">
<input id=field style="display:block;box-sizing:border-box;width:100%;height:100vh"><script>
var loaded = Date.now(), keyed = 0;
field.addEventListener('keydown', function () { keyed = Date.now(); });
field.addEventListener('focus', function () { new Image().src = '/seen/focused?' + Date.now(); });
if (location.search === '?focus') {
  field.focus();
  var ready = setInterval(function () {
    if (!document.hasFocus() || document.activeElement !== field) return;
    clearInterval(ready);
    new Image().src = '/seen/keyboard?' + Date.now();
  }, 50);
}
if (location.search === '?q=')
  field.addEventListener('input', function () { history.replaceState(null, '', '?q=' + field.value); });
function move_on() { location.href = '/moved-on'; }
if (sessionStorage.getItem('reloaded')) {
  sessionStorage.removeItem('reloaded');
  setTimeout(move_on, 300);
} else {
  var timer = setInterval(function () {
    var now = Date.now();
    if (!field.value || now - loaded < 7000 || now - keyed < 6000) return;
    clearInterval(timer);
    if (location.search !== '?reload') return move_on();
    sessionStorage.setItem('reloaded', '1');
    location.reload();
  }, 200);
}
</script></body>)";
constexpr char kSavedPage[] = R"(<!doctype html><title>Saved</title><body style="margin:0">
<button style="display:block;width:100%;height:100vh">Save</button><script>
document.querySelector('button').addEventListener('click', function () {
  this.textContent = 'Saved!';
  setTimeout(function () { location.href = '/moved-on'; }, 1500);
});
</script></body>)";
constexpr char kUntouchedPage[] = R"(<!doctype html><title>Untouched</title><body>untouched<script>
setTimeout(function () { location.href = '/moved-on'; }, 300);
</script></body>)";

TEST_F(PageStates, APageTheUserWorkedInIsAStopHoweverLongBeforeItMovesOn) {
  serve_page("/before", titled_page("Before"));
  serve_page("/typed-in", kTypedInPage);
  serve_page("/saved", kSavedPage);
  serve_page("/untouched", kUntouchedPage);
  serve_page("/moved-on", titled_page("Moved on"));
  ASSERT_NO_FATAL_FAILURE(open_browser("", {at("/before")}, "Before \u2014 Velmorin"));
  // TypeOnly: a word typed into the field the page focused itself, with no click.
  enum class Act { TypeAWord, TypeOnly, ClickTheButton, Nothing };
  struct Row {
    const char* what;
    const char* path;
    const char* title;
    Act act;
    bool stop;  // else Back and Forward pass the page over
    const char* stop_at = nullptr;  // where Back and Forward stop, when not at `path`
  };
  const Row rows[] = {
      {"a word typed, then the page's timer", "/typed-in", "Typed in", Act::TypeAWord, true},
      {"a word typed, then the page's timer reloads it and moves on", "/typed-in?reload", "Typed in",
       Act::TypeAWord, true},
      {"a word typed into the field the page focused, no click, then the page's timer", "/typed-in?focus",
       "Typed in", Act::TypeOnly, true},
      {"a word typed that the page puts into its address, then the page's timer", "/typed-in?q=", "Typed in",
       Act::TypeAWord, true, "/typed-in?q=word"},
      {"a click whose handler moves on 1.5 s later", "/saved", "Saved", Act::ClickTheButton, true},
      {"nobody touched it, then the page's timer", "/untouched", "Untouched", Act::Nothing, false},
  };
  // Each row from a page of its own before: a row that fails ends alone.
  const auto walk = [&](const Row& row) {
    // The browser has taken the address, and given the page the keyboard,
    // before the next one is typed: /before is on screen already.
    const int befores = requests_starting("/before");
    type_into_address_bar(at("/before"), 1);
    ASSERT_TRUE(wait_until([&] { return requests_starting("/before") > befores; }, follows()))
        << "the typed address was not loaded";
    ASSERT_TRUE(tab_names(at("/before"))) << "the tab names " << tab_address();
    ASSERT_TRUE(wait_for_window_title("Before \u2014 Velmorin")) << window_title();
    const int keyboards = requests_starting("/seen/keyboard");
    type_into_address_bar(at(row.path), 1);
    ASSERT_TRUE(wait_until([&] { return tab_address() == at(row.path) || tab_address() == at("/moved-on"); },
                           follows()))
        << "the tab names " << tab_address();
    if (row.act == Act::TypeOnly) {
      ASSERT_TRUE(wait_until([&] { return requests_starting("/seen/keyboard") > keyboards; }, follows()))
          << "the page's field did not get the keyboard";
      ASSERT_EQ(run_xdotool(screen_.name(), {"type", "--delay", "15", "word"}), 0);
    } else if (row.act != Act::Nothing) {
      ASSERT_TRUE(wait_for_window_title(std::string(row.title) + " \u2014 Velmorin")) << window_title();
      const int focused = requests_starting("/seen/focused");
      ASSERT_NO_FATAL_FAILURE(click_into_page());
      if (row.act == Act::TypeAWord) {
        ASSERT_TRUE(wait_until([&] { return requests_starting("/seen/focused") > focused; }, follows()))
            << "the field did not take the keyboard";
        ASSERT_EQ(run_xdotool(screen_.name(), {"type", "--delay", "15", "word"}), 0);
      }
    }
    // The typed-in page waits six seconds after the last key.
    ASSERT_TRUE(wait_until([&] { return tab_address() == at("/moved-on"); }, 3 * follows()))
        << "the page did not move on: the tab names " << tab_address();
    ASSERT_TRUE(wait_for_window_title("Moved on \u2014 Velmorin")) << window_title();

    const std::string stop_at = row.stop_at ? row.stop_at : row.path;
    click("#btn-back", 1);
    if (row.stop) {
      ASSERT_TRUE(tab_names(at(stop_at))) << "one Back passed over the page: " << tab_address();
      ASSERT_TRUE(wait_for_window_title(std::string(row.title) + " \u2014 Velmorin")) << window_title();
      click("#btn-back", 1);
    }
    ASSERT_TRUE(tab_names(at("/before"))) << "Back did not leave the page: " << tab_address();
    ASSERT_TRUE(wait_for_window_title("Before \u2014 Velmorin")) << window_title();
    click("#btn-forward", 1);
    const std::string forward_stop = row.stop ? stop_at : "/moved-on";
    EXPECT_TRUE(tab_names(at(forward_stop)))
        << "Forward did not stop at " << forward_stop << ": " << tab_address();
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    walk(row);
  }
}

// A sign-in form over the whole page, posted with a click, while forty
// frames keep navigating by themselves.
constexpr char kSignInPage[] = R"(<!doctype html><title>Sign in</title><body style="margin:0">
<form method=post action=/signin/post><input type=hidden name=user value=me>
<button style="display:block;width:100%;height:100vh">Sign in</button></form><script>
var frames = [];
for (var i = 0; i < 40; ++i) frames.push(document.body.appendChild(document.createElement('iframe')));
var loads = 0;
setInterval(function () { frames.forEach(function (f) { f.src = '/signin/frame?' + (++loads); }); }, 200);
</script></body>)";

TEST_F(PageStates, ASignInFormPostedAndSentOnIsNoLoadOfThePagesOwn) {
  serve_page("/before", titled_page("Before"));
  serve_page("/signin", kSignInPage);
  serve_page("/signin/frame", "<!doctype html>frame");
  server_.set_answer(
      "/signin/post",
      {.status = 303, .headers = {{"Location", "/signin/home"}}, .delay = std::chrono::milliseconds(1000)});
  serve_page("/signin/home", titled_page("Home"));
  ASSERT_NO_FATAL_FAILURE(open_browser("", {at("/before")}, "Before \u2014 Velmorin"));
  type_into_address_bar(at("/signin"), 1);
  ASSERT_TRUE(wait_for_window_title("Sign in \u2014 Velmorin")) << window_title();
  ASSERT_NO_FATAL_FAILURE(click_into_page());
  ASSERT_TRUE(tab_names(at("/signin/home"))) << "the tab names " << tab_address();
  ASSERT_TRUE(wait_for_window_title("Home \u2014 Velmorin")) << window_title();
  click("#btn-back", 1);
  EXPECT_TRUE(tab_names(at("/signin"))) << "Back passed over the sign-in page: " << tab_address();
}

// A page that starts a load of its own site, which the server holds, and
// names itself anew while that load is under way.
constexpr char kHoldPage[] = R"(<!doctype html><title>Hold</title>
<body style="margin:0;height:100vh">hold<script>
document.addEventListener('keydown', function (e) {
  if (e.key === 'h') location.href = '/held';
  if (e.key === 't') document.title = 'Later';
});
</script></body>)";

TEST_F(PageStates, APagesLoadNotYetInMovesNotTheTabsAddress) {
  serve_page("/hold", kHoldPage);
  server_.set_answer("/held", {.body = titled_page("Held"),
                               .headers = {{"Cache-Control", "no-store"}},
                               .delay = std::chrono::minutes(10),
                               .trickle_head = true});
  ASSERT_NO_FATAL_FAILURE(open_browser("", {at("/hold")}, "Hold \u2014 Velmorin"));
  ASSERT_NO_FATAL_FAILURE(click_into_page());
  ASSERT_NO_FATAL_FAILURE(press("h"));
  ASSERT_TRUE(server_.wait_for_request("/held", std::chrono::seconds(30))) << "the page's load never started";
  // The title comes after the load's start from the same page process: by
  // the time the window shows it, the tab has heard all there was before.
  ASSERT_NO_FATAL_FAILURE(press("t"));
  ASSERT_TRUE(wait_for_window_title("Later \u2014 Velmorin")) << window_title();
  EXPECT_EQ(tab_address(), at("/hold")) << "a load not yet in moved the tab";
}

}  // namespace
}  // namespace velmorin::e2e
