/*
 * Exercises both sides of the fake platform: the Window, WebView and WebEngine interfaces the
 * shell calls, and the fake objects behind them, through which a test emits events and reads back
 * what was asked. Most tests share a fixture with a platform, an engine and a window, and find the
 * fake view or window by its id. Messages, load events and script results are queued, so a test
 * posts first, calls run() and then checks what the handlers saw. The timer test moves a virtual
 * clock by hand instead.
 */
#include "platform/fake/fake_platform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmorin {
namespace {

// Members are destroyed in reverse order, so the window and the engine go before the platform that
// made them. A view made inside a test goes before all three.
struct FakeFixture : ::testing::Test {
  FakePlatform platform;
  std::shared_ptr<WebEngine> engine = *platform.create_web_engine({});
  std::unique_ptr<Window> window = *platform.create_window(WindowOptions{.title = "Velmorin"});
  std::vector<std::string> log;

  // Throws instead of using ASSERT_TRUE, because GoogleTest's fatal assertions only work in
  // functions that return void. The exception still fails the test.
  std::unique_ptr<WebView> make_view(WebViewHandlers handlers = {}) {
    WebViewOptions options;
    options.bounds = {0, 84, 1280, 756};
    auto view = window->create_webview(*engine, options, std::move(handlers));
    if (!view) throw std::logic_error("no webview: " + view.error().display());
    return std::move(*view);
  }
  // The view must be alive, since the lookup uses its id. A reference kept from here must not be
  // used after the view is reset.
  FakeWebView& fake(const std::unique_ptr<WebView>& view) { return *platform.webview(view->id()); }
  void run() {
    platform.loop().run([this](const WindowEvent&) { log.push_back("window-event"); });
  }
};

TEST_F(FakeFixture, AQuestionHoldsEventsPostedWhileItIsOpenUntilItIsAnswered) {
  EventProxy<std::string> proxy(platform.loop().proxy());
  proxy.set_handler([&](std::string text) {
    log.push_back(text);
    // The question is asked from inside a handler, so the loop is in the middle of an event while
    // the question is open.
    if (text == "ask") {
      const bool yes =
          platform.ask_yes_no("Close Velmorin", "Close Velmorin? Your 2 open tabs will be closed.", nullptr);
      log.push_back(yes ? "answered yes" : "answered no");
    }
  });
  platform.answers = {true};
  // Runs within ask_yes_no. Both events are queued here but held, and run_until_idle reports that
  // it ran 0 of them.
  platform.while_question_open = [&] {
    proxy.post("posted while open");
    platform.window(window->id())->emit(WindowFocusChanged{true});
    EXPECT_EQ(platform.fake_loop().run_until_idle(), 0) << "nothing runs while the question is open";
  };
  proxy.post("ask");
  run();
  // The asking handler finishes first, so "answered yes" comes before the two held events, which
  // then follow in the order they were queued.
  EXPECT_EQ(log, (std::vector<std::string>{"ask", "answered yes", "posted while open", "window-event"}));
  ASSERT_EQ(platform.questions.size(), 1u);
  EXPECT_EQ(platform.questions[0].title, "Close Velmorin");

  EXPECT_FALSE(platform.ask_yes_no("Close window", "again", nullptr)) << "no scripted answer left: No";
}

TEST_F(FakeFixture, PageEventsReachTheHandlersInOrderWithTheSendersAddress) {
  std::vector<std::string> seen;
  WebViewHandlers handlers;
  handlers.on_message = [&](const WebMessage& m) {
    seen.push_back("msg " + m.body + " from " + m.frame_url + (m.main_frame ? " main" : " sub"));
  };
  handlers.on_shell_message = [&](const WebMessage& m) { seen.push_back("shell " + m.body); };
  // The return value decides: false refuses the navigation, so only https addresses get through.
  handlers.on_navigation = [&](const WebNavigation& n) { return n.url.rfind("https://", 0) == 0; };
  handlers.on_load = [&](const WebLoadEvent& e) {
    seen.push_back((e.finished ? "loaded " : "loading ") + e.url);
  };
  handlers.on_title = [&](const std::string& t) { seen.push_back("title " + t); };
  handlers.on_new_window = [&](const WebNewWindowRequest& r) {
    seen.push_back("new window " + r.url + (r.user_gesture ? " gesture" : ""));
  };
  handlers.on_load_failed = [&](const WebLoadFailure& f) {
    seen.push_back("failed " + f.url + " " + std::to_string(static_cast<int>(f.kind)));
  };
  auto view = make_view(std::move(handlers));
  auto& page = fake(view);

  // The refused navigation leaves no entry in the list below. The accepted one changes url() at
  // once and queues the "loading" event itself, which is why that entry comes first without a
  // post_load call for it.
  EXPECT_FALSE(page.navigate_from_page("http://plain.test/"));
  EXPECT_TRUE(page.navigate_from_page("https://shop.test/"));
  EXPECT_EQ(view->url(), "https://shop.test/");
  page.post_message("console-log:{}", "https://ads.test/frame", false);
  page.post_shell_message("key:find", "https://shop.test/");
  page.post_title("Shop");
  page.post_load("https://shop.test/", true);
  page.post_new_window("https://shop.test/deal", true);
  // The handler prints the kind as a number, and NotFound comes out as the 0 that ends the
  // expected list.
  page.post_load_failed("https://gone.test/", WebLoadError::NotFound);
  run();
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "loading https://shop.test/", "msg console-log:{} from https://ads.test/frame sub",
                      "shell key:find", "title Shop", "loaded https://shop.test/",
                      "new window https://shop.test/deal gesture", "failed https://gone.test/ 0"}));
}

TEST_F(FakeFixture, PermissionRequestsStayOpenUntilAnsweredOnceAndDieWithTheirView) {
  std::vector<WebPermissionRequest> requests;
  WebViewHandlers handlers;
  // The request is copied because the test compares its id after the handler has returned.
  handlers.on_permission = [&](const WebPermissionRequest& r) { requests.push_back(r); };
  auto view = make_view(std::move(handlers));
  auto& fake_engine = *platform.engines().front();

  // The id comes back at once, while the handler sees the request only in run(). That lets the
  // test match the two.
  const auto first = fake(view).post_permission("https://maps.test/", {WebPermissionKind::Location});
  const auto second = fake(view).post_permission("https://maps.test/", {WebPermissionKind::Camera});
  run();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].id, first);
  EXPECT_NE(first, second);
  EXPECT_EQ(fake_engine.pending.size(), 2u);

  engine->answer_permission(first, true);
  engine->answer_permission(first, false);  // already answered: ignored
  ASSERT_EQ(fake_engine.answers.size(), 1u);
  EXPECT_TRUE(fake_engine.answers[0].allow);

  // Destroying the view removes the second request, still unanswered. The answer given to it
  // afterwards is ignored like the repeated one above, so the list of answers stays at one.
  view.reset();
  EXPECT_TRUE(fake_engine.pending.empty()) << "a closed tab's request cannot stay open";
  engine->answer_permission(second, false);
  EXPECT_EQ(fake_engine.answers.size(), 1u);
}

TEST_F(FakeFixture, EventsForAViewDestroyedBeforeTheyRunAreDropped) {
  int messages = 0;
  WebViewHandlers handlers;
  handlers.on_message = [&](const WebMessage&) { ++messages; };
  auto view = make_view(std::move(handlers));
  // The message is still queued when the view goes. Running its handler later would call into a
  // tab that no longer exists.
  fake(view).post_message("hello", "https://a.test/");
  view.reset();
  run();
  EXPECT_EQ(messages, 0);
}

TEST_F(FakeFixture, RecordsWhatTheShellAsksOfViewsWindowsAndTheDesktop) {
  auto view = make_view();
  auto& page = fake(view);
  // Stands in for the page's script engine: "1+1" succeeds and anything else fails, so one view
  // shows both kinds of result.
  page.script_result = [](const std::string& script) -> Result<std::string> {
    if (script == "1+1") return "2";
    return fail("ReferenceError");
  };
  std::vector<std::string> results;
  // The results list is checked only after run(). This callback reads the value and the next one
  // reads the error, each relying on the outcome scripted above.
  view->evaluate_script("1+1", ScriptWorld::Page, [&](Result<std::string> r) { results.push_back(*r); });
  view->evaluate_script("nope()", ScriptWorld::Shell,
                        [&](Result<std::string> r) { results.push_back(r.error().message); });
  view->set_bounds({0, 128, 1280, 712});
  view->set_zoom(1.25);
  view->attach_request_filter();
  view->attach_request_filter();
  run();
  EXPECT_EQ(results, (std::vector<std::string>{"2", "ReferenceError"}));
  ASSERT_EQ(page.evaluated.size(), 2u);
  EXPECT_EQ(page.evaluated[1].world, ScriptWorld::Shell);
  EXPECT_EQ(page.bounds, (Rect{0, 128, 1280, 712}));
  EXPECT_EQ(page.zoom, 1.25);
  EXPECT_EQ(page.filter_attach_count, 1) << "attaching twice is one attach";

  auto& frame = *platform.window(window->id());
  // The scripted failure must reach the caller of begin_resize and leave no edge recorded, as if
  // no resize had started.
  frame.move_resize_result = fail("no press");
  EXPECT_FALSE(window->begin_resize(WindowEdge::S));
  EXPECT_TRUE(frame.resize_edges.empty());

  EXPECT_TRUE(platform.open_uri_externally("mailto:someone"));
  EXPECT_EQ(platform.opened_uris, (std::vector<std::string>{"mailto:someone"}));

  // From here on the window refuses new views, which lets a test reach the shell's error path.
  platform.window(window->id())->fail_webviews = true;
  EXPECT_FALSE(window->create_webview(*engine, {}, {}));
}

TEST_F(FakeFixture, TheFakeEngineJudgesRequestsByTheLastRulesHandedIn) {
  auto& fake_engine = *platform.engines().front();
  EXPECT_FALSE(fake_engine.would_block("https://tracker.test/p.gif", "https://news.test/"));
  RequestFilterRules rules;
  rules.hosts = {"tracker.test"};
  engine->set_request_filter_rules(rules);
  EXPECT_TRUE(fake_engine.would_block("https://tracker.test/p.gif", "https://news.test/"));
  // Each call replaces the rules as a whole. Empty rules therefore clear the blocked host; if
  // calls added up, it would stay blocked.
  engine->set_request_filter_rules({});
  EXPECT_FALSE(fake_engine.would_block("https://tracker.test/p.gif", "https://news.test/"));
}

TEST(FakeEventLoop, TimersFireInDueOrderOnlyWhenTheVirtualClockReachesThem) {
  FakePlatform platform;
  FakeEventLoop& loop = platform.fake_loop();
  // Nothing is waiting, so run() returns and the test drives the loop by hand from here.
  loop.run([](const WindowEvent&) {});
  std::vector<std::string> ran;
  loop.post_after(std::chrono::milliseconds(50), [&] { ran.push_back("b"); });
  // The inner timer counts from the moment this one fires: 10 + 20 = 30 ms, before "b" at 50.
  // Counted from the end of the advance it would be due at 70 and not run.
  loop.post_after(std::chrono::milliseconds(10), [&] {
    ran.push_back("a");
    // Set while the clock is moving: due within this advance, so it runs too.
    loop.post_after(std::chrono::milliseconds(20), [&] { ran.push_back("a+20"); });
  });
  loop.post_after(std::chrono::milliseconds(50), [&] { ran.push_back("c"); });  // same time, set later
  loop.run_until_idle();
  EXPECT_TRUE(ran.empty()) << "real time does not move the virtual clock";

  loop.advance(std::chrono::milliseconds(9));
  EXPECT_TRUE(ran.empty());
  // 9 + 41 = 50 ms, exactly when "b" and "c" are due, so a timer fires on its due time and not
  // only after it. Equal times keep the order in which they were set.
  loop.advance(std::chrono::milliseconds(41));
  EXPECT_EQ(ran, (std::vector<std::string>{"a", "a+20", "b", "c"}));
  EXPECT_EQ(loop.now(), std::chrono::milliseconds(50));

  // Due at 55 ms. The clock is moved 10 ms on, past that time, but the loop has quit by then.
  loop.post_after(std::chrono::milliseconds(5), [&] { ran.push_back("late"); });
  loop.quit(0);
  loop.advance(std::chrono::milliseconds(10));
  EXPECT_EQ(ran.size(), 4u) << "a timer waiting when the loop ends never runs";
}

TEST(FakeCredentialStore, KeepsSecretsByUserAndFailsWhenTold) {
  FakeCredentialStore store;
  // Reading a name that was never written is an error, not an empty secret.
  EXPECT_FALSE(store.read("sync-key-1"));
  ASSERT_TRUE(store.write("sync-key-1", "secret"));
  EXPECT_EQ(*store.read("sync-key-1"), "secret");
  EXPECT_TRUE(store.remove("sync-key-1"));
  EXPECT_TRUE(store.remove("sync-key-1")) << "removing what is gone succeeds";
  // With the switch on, a write that would otherwise succeed returns an error.
  store.fail = true;
  EXPECT_FALSE(store.write("x", "y"));
}

}  // namespace
}  // namespace velmorin
