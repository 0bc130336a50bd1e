// The GTK window's own handling of key presses, on a real display with real
// keys, where the order of what happens is the test's: a page holds a key
// (a synchronous request the test's server answers when the test says so)
// while the test moves the focus, and kept keys are handed back at the very
// moment another key comes.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/gtk_platform.h"
#include "platform/gtk/gtk_window.h"
#include "platform/gtk/held_keys.h"
#include "suite_platform.h"
#include "test_support/loopback_http_server.h"
#include "virtual_display.h"

namespace velmorin {
namespace {

using namespace std::chrono_literals;

constexpr auto kWait = 45s;
constexpr double kChromeHeight = 84;

// Runs xdotool on the suite's display (DISPLAY is the suite's); whether it exited with 0.
bool xdotool(const std::vector<std::string>& arguments) {
  std::vector<std::string> all{"xdotool"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& argument : all) argv.push_back(argument.data());
  argv.push_back(nullptr);
  int status = -1;
  const bool started = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                                    nullptr, nullptr, &status, nullptr);
  return started && g_spawn_check_wait_status(status, nullptr);
}

// A page with a field and a link. It says which key it was given, and when
// asked holds the next Ctrl+Z or Ctrl+Shift+Z until the test's server
// answers /gate; it never takes any key for itself.
constexpr char kPage[] = R"(<!doctype html><html><head><title>Keys</title></head>
<body style="margin:0;height:100vh">
<input id="field" style="display:block;width:600px;height:60px;font-size:30px">
<a id="link" href="#nowhere" style="display:block;height:60px">a link</a>
<script>
var field = document.getElementById('field'), holdNext = false;
document.addEventListener('keydown', function (e) {
  if (/^(Control|Shift|Alt|Meta)$/.test(e.key)) return;
  if (holdNext && e.ctrlKey && e.key.toLowerCase() === 'z') {
    holdNext = false;
    var request = new XMLHttpRequest();
    request.open('GET', '/gate', false);
    request.send();
  }
  ipc.postMessage('key:' + (e.ctrlKey ? 'ctrl+' : '') + (e.shiftKey ? 'shift+' : '') + e.key.toLowerCase());
}, true);
ipc.postMessage('ready');
</script></body></html>)";

// What the window asks of the shell for each press: undo and redo go on to
// the focused view first, Escape is reported and goes on, Ctrl+N is taken
// and holds what comes after it, nothing else is taken.
KeyCapture capture_of(const WindowKeyPressed& press) {
  if (press.ctrl && press.key == "n") return KeyCapture::TakeThenHold;
  if (press.ctrl && (press.key == "z" || press.key == "Z"))
    return press.shift ? KeyCapture::PassOnThenRedo : KeyCapture::PassOnThenUndo;
  if (press.key == "Escape") return KeyCapture::ReportAndPassOn;
  return KeyCapture::PassOn;
}

class PlatformKeys : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(start_suite_platform(display_, platform_, engine_));
    server_ = new LoopbackHttpServer;
    LoopbackHttpServer::Answer page;
    page.body = kPage;
    server_->set_answer("/keys", page);
    LoopbackHttpServer::Answer gate;
    gate.content_type = "text/plain";
    gate.held_tail = "open";
    server_->set_answer("/gate", gate);
  }
  static void TearDownTestSuite() {
    delete engine_;
    delete server_;
  }

  void TearDown() override {
    if (window_) g_signal_handlers_disconnect_by_data(native(), this);
    content_.reset();
    chrome_.reset();
    window_.reset();
  }

  GtkWindow* native() const { return static_cast<GtkWindowImpl*>(window_.get())->native(); }

  bool wait_for(const std::function<bool()>& done) {
    return run_loop_until(*platform_, done, kWait, [this](const WindowEvent& event) {
      if (const auto* press = std::get_if<WindowKeyPressed>(&event.kind)) reported_.push_back(press->key);
      if (std::holds_alternative<WindowPointerReleased>(event.kind)) ++pointer_releases_;
    });
  }

  // A window of the shell's kind with a chrome view over the page, the page
  // loaded and given the keyboard by a real click.
  void open_page(const std::string& target = "/keys") {
    WindowOptions options;
    options.title = "Velmorin keys";
    options.capture_key = capture_of;
    auto made = platform_->create_window(options);
    ASSERT_TRUE(made) << made.error().message;
    window_ = std::move(*made);
    // Presses that come back to the window once the focused view left them alone.
    GtkEventController* handed_back = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(handed_back, GTK_PHASE_BUBBLE);
    g_signal_connect(handed_back, "key-pressed",
                     G_CALLBACK(+[](GtkEventControllerKey*, guint, guint, GdkModifierType, gpointer self) {
                       ++static_cast<PlatformKeys*>(self)->handed_back_;
                       return GDK_EVENT_PROPAGATE;
                     }),
                     this);
    gtk_widget_add_controller(GTK_WIDGET(native()), handed_back);

    WebViewOptions chrome;
    chrome.bounds = {0, 0, 1280, kChromeHeight};
    chrome.html = "<!doctype html><body>chrome</body>";
    auto chrome_view = window_->create_webview(**engine_, chrome, {});
    ASSERT_TRUE(chrome_view) << chrome_view.error().message;
    chrome_ = std::move(*chrome_view);

    WebViewOptions content;
    content.bounds = {0, kChromeHeight, 1280, 840 - kChromeHeight};
    content.url = server_->url(target);
    WebViewHandlers handlers;
    handlers.on_message = [this](const WebMessage& m) { messages_.push_back(m.body); };
    auto content_view = window_->create_webview(**engine_, content, std::move(handlers));
    ASSERT_TRUE(content_view) << content_view.error().message;
    content_ = std::move(*content_view);
    ASSERT_TRUE(wait_for([&] { return seen("ready"); })) << "the page did not load";

    // A click below the page's places gives the window and the page the keyboard.
    ASSERT_TRUE(wait_for([&] { return window_->outer_rect().has_value(); }));
    ASSERT_TRUE(click_into_page());
    ASSERT_TRUE(wait_for([&] {
      GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(native()));
      return focus && WEBKIT_IS_WEB_VIEW(focus) && gtk_widget_get_allocated_height(focus) > 400;
    })) << "the click did not give the page the keyboard";
  }

  // A click at a point of the page's view, below its field and link.
  bool click_into_page(int x = 640, int y = 500) {
    const Rect outer = *window_->outer_rect();
    // No --sync: the pointer may be there already from the test before, and
    // then the wait for it to move would run out.
    return xdotool({"mousemove", std::to_string(static_cast<int>(outer.x) + x),
                    std::to_string(static_cast<int>(outer.y + kChromeHeight) + y), "click", "1"});
  }

  bool seen(const std::string& message) const {
    return std::find(messages_.begin(), messages_.end(), message) != messages_.end();
  }

  std::string evaluate(WebView& view, const std::string& script) {
    std::optional<Result<std::string>> result;
    view.evaluate_script(script, ScriptWorld::Page, [&](Result<std::string> r) { result = std::move(r); });
    if (!wait_for([&] { return result.has_value(); })) return "no answer";
    return *result ? **result : (*result).error().message;
  }

  // The field as typed: undo entries come from editing, not from setting its value.
  void type_into_field(const std::string& text) {
    ASSERT_EQ(evaluate(*content_, "field.focus(); document.execCommand('insertText', false, '" + text +
                                      "'); field.value"),
              "\"" + text + "\"");
  }
  std::string field() { return evaluate(*content_, "field.value"); }

  // Presses keys and waits until the page had the last of them and the
  // window had it back; then until every command the window gave the page
  // in between has run there (the page's process answers in order).
  void press_handed_back(const std::string& keys, const std::string& page_saw) {
    const int before = handed_back_;
    messages_.clear();
    ASSERT_TRUE(xdotool({"key", "--clearmodifiers", keys})) << keys;
    ASSERT_TRUE(wait_for([&] { return seen("key:" + page_saw) && handed_back_ > before; }))
        << keys << " did not reach the page and come back";
    settle_page();
  }
  // Two round trips: the first may overtake a command the window sent just
  // before it was asked, the second cannot.
  void settle_page() {
    evaluate(*content_, "1");
    evaluate(*content_, "1");
  }

  static inline Platform* platform_ = nullptr;
  static inline std::shared_ptr<WebEngine>* engine_ = nullptr;
  static inline LoopbackHttpServer* server_ = nullptr;
  static inline VirtualDisplay* display_ = nullptr;
  std::unique_ptr<Window> window_;
  std::unique_ptr<WebView> chrome_;
  std::unique_ptr<WebView> content_;
  std::vector<std::string> messages_;
  std::vector<std::string> reported_;
  int handed_back_ = 0;
  int pointer_releases_ = 0;
};

// Undo and redo act only where the focus is editable: after typing in a field
// and moving on to a link or the page's body, the keys leave the field's text
// as it is. In the field they act, so the keys did reach the engine.
TEST_F(PlatformKeys, UndoAndRedoActOnlyWhereTheFocusIsEditable) {
  ASSERT_NO_FATAL_FAILURE(open_page());
  struct Row {
    const char* name;
    const char* leave;  // moves the page's focus off the field
  };
  const Row rows[] = {
      {"link", "document.getElementById('link').focus(); document.activeElement.id"},
      {"body", "field.blur(); document.activeElement.tagName"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_NO_FATAL_FAILURE(type_into_field("abc"));
    ASSERT_NE(evaluate(*content_, row.leave), "\"field\"");
    ASSERT_NO_FATAL_FAILURE(press_handed_back("ctrl+z", "ctrl+z"));
    EXPECT_EQ(field(), "\"abc\"") << "Ctrl+Z undid the field from outside it";

    // Undone in the field, then Ctrl+Shift+Z from outside it.
    ASSERT_EQ(evaluate(*content_, "field.focus(); field.value"), "\"abc\"");
    ASSERT_NO_FATAL_FAILURE(press_handed_back("ctrl+z", "ctrl+z"));
    ASSERT_EQ(field(), "\"\"") << "Ctrl+Z in the field did not undo";
    ASSERT_NE(evaluate(*content_, row.leave), "\"field\"");
    ASSERT_NO_FATAL_FAILURE(press_handed_back("ctrl+shift+z", "ctrl+shift+z"));
    EXPECT_EQ(field(), "\"\"") << "Ctrl+Shift+Z redid the field from outside it";
  }
}

// The page holds Ctrl+Z while the focus moves to the chrome; when the page
// lets it go, the engine undoes nothing in the view the focus has left.
TEST_F(PlatformKeys, UndoGoesNowhereOnceTheFocusHasLeftTheView) {
  ASSERT_NO_FATAL_FAILURE(open_page());
  ASSERT_NO_FATAL_FAILURE(type_into_field("abc"));
  ASSERT_EQ(evaluate(*content_, "holdNext = true"), "true");
  const int before = handed_back_;
  const int gates = server_->request_count("/gate");
  ASSERT_TRUE(xdotool({"key", "--clearmodifiers", "ctrl+z"}));
  ASSERT_TRUE(wait_for([&] { return server_->request_count("/gate") > gates; })) << "the page did not hold the key";
  chrome_->focus();
  ASSERT_TRUE(wait_for([&] { return WEBKIT_IS_WEB_VIEW(gtk_root_get_focus(GTK_ROOT(native()))) &&
                                    gtk_widget_get_allocated_height(gtk_root_get_focus(GTK_ROOT(native()))) <
                                        100; }));
  server_->release_tails();
  ASSERT_TRUE(wait_for([&] { return seen("key:ctrl+z") && handed_back_ > before; }))
      << "the held key never came back";
  settle_page();
  EXPECT_EQ(field(), "\"abc\"") << "undone in a view that no longer had the focus";

  // With the focus back, the same key undoes.
  content_->focus();
  ASSERT_EQ(evaluate(*content_, "field.focus(); field.value"), "\"abc\"");
  ASSERT_NO_FATAL_FAILURE(press_handed_back("ctrl+z", "ctrl+z"));
  EXPECT_EQ(field(), "\"\"");
}

// An Escape the page leaves alone comes back through the window: it is
// reported once, or Escape would close two things at a time.
TEST_F(PlatformKeys, AnEscapeThePageHandsBackIsReportedOnce) {
  ASSERT_NO_FATAL_FAILURE(open_page());
  for (int round = 1; round <= 2; ++round) {
    ASSERT_NO_FATAL_FAILURE(press_handed_back("Escape", "escape"));
    // The window's events reach the loop behind what it posted before.
    ASSERT_TRUE(wait_for([&] { return static_cast<int>(reported_.size()) >= round; }));
    EXPECT_EQ(reported_, std::vector<std::string>(round, "Escape")) << "round " << round;
  }
}

// A key typed right behind a shortcut that holds the keys after it, in one
// go, reaches the window before the shell can have heard of the shortcut:
// the window holds it from the shortcut's own press, and the page never has
// it. The shell here hears of the shortcut only once the window has had the
// key.
TEST_F(PlatformKeys, AKeyRightBehindAHoldingShortcutIsHeldFromItsPress) {
  ASSERT_NO_FATAL_FAILURE(open_page());
  // Added last, so the window runs it before its own watch (GTK 4.8): it
  // sees the key whether or not the window holds it.
  int x_presses = 0;
  GtkEventController* watch = gtk_event_controller_legacy_new();
  gtk_event_controller_set_propagation_phase(watch, GTK_PHASE_CAPTURE);
  g_signal_connect(
      watch, "event", G_CALLBACK(+[](GtkEventControllerLegacy*, GdkEvent* event, gpointer data) {
        if (gdk_event_get_event_type(event) == GDK_KEY_PRESS && gdk_key_event_get_keyval(event) == GDK_KEY_x)
          ++*static_cast<int*>(data);
        return GDK_EVENT_PROPAGATE;
      }),
      &x_presses);
  gtk_widget_add_controller(GTK_WIDGET(native()), watch);
  messages_.clear();
  reported_.clear();
  ASSERT_TRUE(xdotool({"key", "--clearmodifiers", "ctrl+n", "x"}));
  ASSERT_TRUE(wait_for([&] { return x_presses > 0 && !reported_.empty(); }))
      << "the key never reached the window, or the shortcut the shell";
  // The shell's own handling of the shortcut, late.
  ASSERT_EQ(reported_, std::vector<std::string>{"n"});
  window_->hold_keys();
  settle_page();
  EXPECT_FALSE(seen("key:x")) << "the page had the key typed for what the shortcut opens";
  const std::vector<WindowKeyPressed> held = window_->take_held_keys();
  ASSERT_EQ(held.size(), 1u) << "the window did not hold the key";
  EXPECT_EQ(held[0].key, "x");
  EXPECT_FALSE(held[0].ctrl);
}

// Kept keys go back on the display's queue; a key that comes before they are
// round again goes behind them. The test hands the kept keys back at the very
// moment the next key reaches the window, before the window has seen it.
TEST_F(PlatformKeys, AKeyTypedWhileKeptKeysComeBackGoesBehindThem) {
  GtkWidget* window = gtk_window_new();
  gtk_window_set_title(GTK_WINDOW(window), "Held keys");
  gtk_window_set_default_size(GTK_WINDOW(window), 400, 200);
  // The kept keys' watch sits on a box inside the window, below the test's own.
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* text = gtk_text_new();
  gtk_widget_set_hexpand(text, true);
  gtk_box_append(GTK_BOX(box), text);
  gtk_window_set_child(GTK_WINDOW(window), box);

  struct Watch {
    HeldKeys* held = nullptr;
    int presses = 0;
    bool released = false;
  } watch;
  // On the window: in the capture phase it sees each key before the box does.
  GtkEventController* first = gtk_event_controller_legacy_new();
  gtk_event_controller_set_propagation_phase(first, GTK_PHASE_CAPTURE);
  g_signal_connect(first, "event", G_CALLBACK(+[](GtkEventControllerLegacy*, GdkEvent* event, gpointer data) {
                     auto* watch = static_cast<Watch*>(data);
                     if (gdk_event_get_event_type(event) != GDK_KEY_PRESS) return GDK_EVENT_PROPAGATE;
                     ++watch->presses;
                     if (gdk_key_event_get_keyval(event) == GDK_KEY_c && !watch->released) {
                       watch->released = true;
                       watch->held->release();
                     }
                     return GDK_EVENT_PROPAGATE;
                   }),
                   &watch);
  gtk_widget_add_controller(window, first);
  // Nothing here is a shortcut: only the held keys' order is under test.
  auto held = std::make_unique<HeldKeys>(box, [](GdkEvent*) { return false; });
  watch.held = held.get();
  // The window hands the kept keys' watch every event before anything else
  // of its own sees it; here the box does, below the test's watch.
  GtkEventController* keeper = gtk_event_controller_legacy_new();
  gtk_event_controller_set_propagation_phase(keeper, GTK_PHASE_CAPTURE);
  g_signal_connect(keeper, "event", G_CALLBACK(+[](GtkEventControllerLegacy*, GdkEvent* event, gpointer data) {
                     return static_cast<HeldKeys*>(data)->on_event(event);
                   }),
                   held.get());
  gtk_widget_add_controller(box, keeper);
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(wait_for([&] { return gtk_widget_get_mapped(window); }));
  // With no window manager, the display gives the keyboard to the window
  // under the pointer; present asks for it as well, now that it is mapped.
  // With none, the window also sits where it asked to be, at the screen's corner.
  ASSERT_TRUE(xdotool({"mousemove", "100", "100"}));
  gtk_window_present(GTK_WINDOW(window));
  gtk_widget_grab_focus(text);
  ASSERT_TRUE(wait_for([&] { return gtk_window_is_active(GTK_WINDOW(window)) && gtk_widget_has_focus(text); }))
      << "the window never had the keyboard";

  held->hold();
  ASSERT_TRUE(xdotool({"type", "--delay", "20", "ab"}));
  ASSERT_TRUE(wait_for([&] { return watch.presses >= 2; })) << "the window never had the keys";
  ASSERT_STREQ(gtk_editable_get_text(GTK_EDITABLE(text)), "") << "a kept key went on";
  ASSERT_TRUE(xdotool({"type", "c"}));
  ASSERT_TRUE(wait_for([&] { return std::string(gtk_editable_get_text(GTK_EDITABLE(text))).size() >= 3; }))
      << "keys were lost: " << gtk_editable_get_text(GTK_EDITABLE(text));
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(text)), "abc");
  gtk_window_destroy(GTK_WINDOW(window));  // its controllers go before the held keys they call
  held.reset();
}

// Reports each key event as the page reads it, with all it had before, to
// /events/<who>?...; the view's keyboard ready shows as /ready/<who>.
constexpr char kFlagsPage[] = R"(<!doctype html><html><head><title>Flags</title></head>
<body style="margin:0;height:100vh"><script>
var who = location.search.slice(1), seen = [];
function report(e) {
  seen.push(e.type + ':' + e.key + ':' + e.code + ':' + e.location + ':' +
            ['ctrlKey', 'altKey', 'shiftKey', 'metaKey'].filter(function (f) { return e[f]; }).join('+'));
  new Image().src = '/events/' + who + '?' + encodeURIComponent(seen.join(' '));
}
addEventListener('keydown', report, true);
addEventListener('keyup', report, true);
new Image().src = '/ready/' + who;
if (window.ipc) ipc.postMessage('ready');
</script></body></html>)";

// What the user does, each ending in a plain x that marks its end.
const std::vector<std::vector<std::string>> kModifierActs = {
    {"keydown", "ctrl", "keyup", "ctrl", "key", "x"},                  // Control held alone, let go
    {"keydown", "ctrl", "key", "c", "keyup", "ctrl", "key", "x"},      // then a key of the page's
    {"keydown", "alt", "keyup", "alt", "key", "x"},                    // Alt held alone, let go
    {"keydown", "alt", "key", "j", "keyup", "alt", "key", "x"},        // then a key of the page's
    {"keydown", "ctrl", "sleep", "0.7", "keyup", "ctrl", "key", "x"},  // Control held past the wait
};

// The longest key log the view with this name sent: all it was given.
std::string events_of(const LoopbackHttpServer& server, const std::string& who) {
  std::string longest;
  for (const std::string& target : server.requests())
    if (target.starts_with("/events/" + who + "?") && target.size() > longest.size()) longest = target;
  return longest;
}

int count_of(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The same keys typed into a bare engine view, which keeps nothing back, and
// into the window's page, which keeps a bare Ctrl or Alt until the key after
// it: the page reads the very same events (key, code, location, modifier
// flags), in the same order.
TEST_F(PlatformKeys, AHeldBackModifierReachesThePageAsTheEventItWouldHaveBeen) {
  LoopbackHttpServer::Answer page;
  page.body = kFlagsPage;
  server_->set_answer("/flags", page);
  // Every act, each once the view had the one before to its end.
  const auto act = [&](const std::string& who) {
    int acts = 0;
    for (const auto& keys : kModifierActs) {
      ASSERT_TRUE(xdotool(keys));
      ++acts;
      ASSERT_TRUE(wait_for([&] { return count_of(events_of(*server_, who), "keyup%3Ax%3A") >= acts; }))
          << "act " << acts << " did not reach the " << who << " page: " << events_of(*server_, who);
    }
  };
  GtkWidget* plain = gtk_window_new();
  gtk_window_set_default_size(GTK_WINDOW(plain), 800, 600);
  GtkWidget* view = webkit_web_view_new();
  gtk_window_set_child(GTK_WINDOW(plain), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), server_->url("/flags?plain").c_str());
  gtk_window_present(GTK_WINDOW(plain));
  ASSERT_TRUE(wait_for([&] { return server_->request_count("/ready/plain") > 0; }))
      << "the bare view did not load";
  // With no window manager the window sits at the screen's corner.
  ASSERT_TRUE(xdotool({"mousemove", "400", "300", "click", "1"}));
  ASSERT_TRUE(wait_for([&] { return gtk_window_is_active(GTK_WINDOW(plain)) && gtk_widget_has_focus(view); }))
      << "the bare view never had the keyboard";
  ASSERT_NO_FATAL_FAILURE(act("plain"));
  const std::string unkept = events_of(*server_, "plain");
  gtk_window_destroy(GTK_WINDOW(plain));

  ASSERT_NO_FATAL_FAILURE(open_page("/flags?kept"));
  ASSERT_NO_FATAL_FAILURE(act("kept"));
  const std::string kept = events_of(*server_, "kept");
  EXPECT_EQ(kept.substr(kept.find('?')), unkept.substr(unkept.find('?')));
  EXPECT_NE(kept.find("keydown%3AControl%3AControlLeft%3A1"), std::string::npos) << kept;
  EXPECT_NE(kept.find("keydown%3AAlt%3AAltLeft%3A1"), std::string::npos) << kept;
}

// A key's release reaches the page only with its press: the engine takes
// any key event given to a page, a release too, as the user's gesture. A key
// pressed while the chrome had the keyboard (Return in the address bar,
// Escape in the find bar) and let go once the page has it, or pressed in the
// page before the keyboard left it and came back, comes up nowhere in the
// page. The x typed after each shows that the page's own keys come up.
TEST_F(PlatformKeys, AKeysReleaseReachesThePageOnlyWithItsPress) {
  LoopbackHttpServer::Answer page;
  page.body = kFlagsPage;
  server_->set_answer("/flags", page);
  ASSERT_NO_FATAL_FAILURE(open_page("/flags?released"));
  // The chrome's view is the short one.
  const auto focus_on = [&](WebView& view) {
    view.focus();
    const bool chrome = &view == chrome_.get();
    const auto focused = [&] {
      GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(native()));
      return focus && WEBKIT_IS_WEB_VIEW(focus) && (gtk_widget_get_allocated_height(focus) < 100) == chrome;
    };
    return wait_for(focused);
  };
  // The click that gave the page the keyboard has done all it does.
  settle_page();
  struct Row {
    const char* name;
    bool pressed_in_chrome;
    const char* key;     // as xdotool names it
    const char* logged;  // its keyup as the page would log it
  };
  const Row rows[] = {
      {"Return pressed in the chrome", true, "Return", "keyup%3AEnter%3A"},
      {"Escape pressed in the chrome", true, "Escape", "keyup%3AEscape%3A"},
      {"q pressed in the page before the keyboard left", false, "q", "keyup%3Aq%3A"},
  };
  int xs = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(focus_on(row.pressed_in_chrome ? *chrome_ : *content_));
    const int before = handed_back_;
    ASSERT_TRUE(xdotool({"keydown", row.key}));
    // Neither page takes the key: the view that had it hands it back to the
    // window, which then holds it no longer (else it would reach the view
    // that has the keyboard then).
    ASSERT_TRUE(wait_for([&] { return handed_back_ > before; })) << "the press never came back";
    if (!row.pressed_in_chrome) ASSERT_TRUE(focus_on(*chrome_));
    ASSERT_TRUE(focus_on(*content_));
    ASSERT_TRUE(xdotool({"keyup", row.key, "key", "x"}));
    ++xs;
    ASSERT_TRUE(wait_for([&] { return count_of(events_of(*server_, "released"), "keyup%3Ax%3A") >= xs; }))
        << "the page's own key did not come up in it: " << events_of(*server_, "released");
    EXPECT_EQ(count_of(events_of(*server_, "released"), row.logged), 0)
        << "the release reached the page: " << events_of(*server_, "released");
  }
}

// Reports each key it is given, down and up, with all it had before, to
// /events/busy?...; it keeps its process busy for 150 ms at each key down.
constexpr char kBusyPage[] = R"(<!doctype html><html><head><title>Busy</title></head>
<body style="margin:0;height:100vh"><script>
var seen = [];
function report(e) {
  seen.push(e.type + ':' + e.key);
  new Image().src = '/events/busy?' + encodeURIComponent(seen.join(' '));
}
addEventListener('keydown', function (e) {
  for (var until = Date.now() + 150; Date.now() < until;) {}
  report(e);
}, true);
addEventListener('keyup', report, true);
ipc.postMessage('ready');
</script></body></html>)";

// A page slow to take each key: the engine hands each press the page left
// alone back through the window long after the key came up, and after the
// same key's next press and release. The window still takes the next press
// of the key for a new one, not one held down, also once the keyboard has
// been to the chrome and back: the page gets the same key typed again and
// again, every time.
TEST_F(PlatformKeys, TheSameKeyTypedFastIntoABusyPageReachesItEveryTime) {
  LoopbackHttpServer::Answer page;
  page.body = kBusyPage;
  server_->set_answer("/busy", page);
  ASSERT_NO_FATAL_FAILURE(open_page("/busy"));
  settle_page();
  const auto focused_view_is_short = [&] {
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(native()));
    return focus && WEBKIT_IS_WEB_VIEW(focus) && gtk_widget_get_allocated_height(focus) < 100;
  };
  for (int typed = 2; typed <= 6; typed += 2) {
    ASSERT_TRUE(xdotool({"type", "--delay", "20", "aa"}));
    ASSERT_TRUE(wait_for([&] { return count_of(events_of(*server_, "busy"), "keyup%3Aa") >= typed; }))
        << "a key was lost: " << events_of(*server_, "busy");
    settle_page();
    chrome_->focus();
    ASSERT_TRUE(wait_for(focused_view_is_short)) << "the chrome did not take the keyboard";
    content_->focus();
    ASSERT_TRUE(wait_for([&] { return !focused_view_is_short(); })) << "the page did not take it back";
  }
  EXPECT_EQ(count_of(events_of(*server_, "busy"), "keydown%3Aa"), 6) << events_of(*server_, "busy");
}

// The window reports each release of the primary button once (the held
// drawing of the account page waits for it), whether the press went on at
// once, waited behind a kept Ctrl, or made the Ctrl the browser's; the
// press itself and other buttons are no release of it.
TEST_F(PlatformKeys, TheWindowReportsEachPrimaryReleaseOnce) {
  ASSERT_NO_FATAL_FAILURE(open_page());
  ASSERT_TRUE(wait_for([&] { return pointer_releases_ >= 1; })) << "the click into the page was not reported";
  settle_page();
  ASSERT_EQ(pointer_releases_, 1);
  const Rect outer = *window_->outer_rect();
  const std::string x = std::to_string(static_cast<int>(outer.x) + 640);
  const std::string on_page = std::to_string(static_cast<int>(outer.y + kChromeHeight) + 500);
  const std::string on_chrome = std::to_string(static_cast<int>(outer.y) + 40);
  struct Row {
    const char* name;
    std::vector<std::string> keys;
    int clicks;
  };
  const Row rows[] = {
      {"a click", {"mousemove", x, on_page, "click", "1"}, 1},
      {"a click with Ctrl held",
       {"mousemove", x, on_page, "keydown", "ctrl", "click", "1", "keyup", "ctrl"},
       1},
      {"a click on the chrome with Ctrl held",
       {"mousemove", x, on_chrome, "keydown", "ctrl", "click", "1", "keyup", "ctrl"},
       1},
      {"a double click", {"mousemove", x, on_page, "click", "--repeat", "2", "--delay", "80", "1"}, 2},
      // Not the primary button; the click after it shows it was handled.
      {"a middle click, then a click", {"mousemove", x, on_page, "click", "2", "click", "1"}, 1},
  };
  int expected = 1;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    expected += row.clicks;
    ASSERT_TRUE(xdotool(row.keys));
    ASSERT_TRUE(wait_for([&] { return pointer_releases_ >= expected; })) << "a release was not reported";
    settle_page();
    EXPECT_EQ(pointer_releases_, expected);
  }

  // A press held down is no release yet.
  ASSERT_TRUE(xdotool({"mousemove", x, on_page, "mousedown", "1"}));
  const bool pressed = wait_for([&] {
    const auto pointer = window_->pointer_state();
    return pointer && pointer->primary_down;
  });
  settle_page();
  const int while_held = pointer_releases_;
  ASSERT_TRUE(xdotool({"mouseup", "1"}));
  ASSERT_TRUE(pressed) << "the window did not see the press";
  EXPECT_EQ(while_held, expected) << "a press was reported as a release";
  ASSERT_TRUE(wait_for([&] { return pointer_releases_ >= expected + 1; })) << "the release was not reported";
  settle_page();
  EXPECT_EQ(pointer_releases_, expected + 1);
}

}  // namespace
}  // namespace velmorin
