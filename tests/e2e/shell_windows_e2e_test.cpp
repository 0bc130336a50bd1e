// Where a person crosses from one window or page to another in the real
// browser: a session of two windows comes back with both windows usable, a
// fresh start shows the product's own site, a new window takes a typed
// address at once, Ctrl+Q quits (asking over the window first when tabs would
// be lost), and a download reports its end whatever became of its tab.

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "base/files.h"
#include "shell/session/session_file.h"
// Last: the X11 headers' macros clash with the project's names.
#include "browser_in_use.h"
#include <X11/Xutil.h>

namespace velmorin::e2e {
namespace {

using namespace std::chrono_literals;

constexpr int kContentTop = 84;          // the chrome's bars end here
constexpr std::uint32_t kOk = 0x4ade80;  // the "Completed" badge of about:downloads on the dark page

std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The typing tool's keys for a text (its type takes every argument after it).
std::vector<std::string> keys_of(std::string_view text) {
  const std::map<char, std::string> named{{':', "colon"}, {'/', "slash"}, {'.', "period"}, {' ', "space"}};
  std::vector<std::string> keys;
  for (const char c : text) keys.push_back(named.contains(c) ? named.at(c) : std::string(1, c));
  return keys;
}

// One key command of the typing tool: texts and keys, in order.
std::vector<std::string> key_run(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> keys{"key", "--clearmodifiers", "--delay", "15"};
  for (const std::vector<std::string>& part : parts) keys.insert(keys.end(), part.begin(), part.end());
  return keys;
}

class Windows : public BrowserInUse {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(BrowserInUse::SetUp());
    serve_page("/one", titled_page("One"));
    serve_page("/two", titled_page("Two"));
    serve_page("/three", titled_page("Three"));
    serve_page("/four", titled_page("Four"));
    // A field as big as the page that reports every key it is given.
    serve_page("/field", R"(<!doctype html><html><head><title>Field</title><style>
html,body{margin:0;height:100%} input{box-sizing:border-box;width:100%;height:100%;border:0}</style></head>
<body><input aria-label="field"><script>
var field = document.querySelector('input');
field.addEventListener('mousedown', function () { new Image().src = '/field-clicked?' + Date.now(); });
addEventListener('keydown', function (e) {
  if (!/^(Control|Shift)$/.test(e.key)) new Image().src = '/page-key?' + encodeURIComponent(e.key);
}, true);
</script></body></html>)");
  }

  std::filesystem::path profile() const { return home_.path() / "Velmorin"; }

  void press(const std::string& keys) {
    ASSERT_EQ(run_xdotool(screen_.name(), {"key", "--clearmodifiers", keys}), 0) << keys;
  }

  // A real click into the page of the window `window_` names.
  void click_into_page() {
    ASSERT_EQ(
        run_xdotool(screen_.name(), {"mousemove", "--sync", std::to_string(window_.x + kWindowWidth / 2),
                                     std::to_string(window_.y + 400), "click", "1"}),
        0);
  }

  // The browser's top-level windows (the full-width ones).
  std::vector<TopLevel> browser_windows() {
    std::vector<TopLevel> windows;
    for (const TopLevel& top : top_levels(screen_.display()))
      if (top.width == kWindowWidth) windows.push_back(top);
    return windows;
  }

  std::optional<TopLevel> window_titled(const std::string& title) {
    for (const TopLevel& top : top_levels(screen_.display()))
      if (top.name == title) return top;
    return std::nullopt;
  }

  Result<SavedTabs> saved_tabs() { return read_session_file(profile()); }

  // The top-level window that holds the display's keyboard focus (0 for none).
  ::Window keyboard_top_level() {
    Display* display = screen_.display();
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    const ::Window root = DefaultRootWindow(display);
    while (focus != None && focus != PointerRoot && focus != root) {
      ::Window root_of = 0, parent = 0, *children = nullptr;
      unsigned count = 0;
      if (!XQueryTree(display, focus, &root_of, &parent, &children, &count)) return 0;
      if (children) XFree(children);
      if (parent == root) return focus;
      focus = parent;
    }
    return 0;
  }

  // The browser window that is not among `before`, once it is shown and the
  // display gives it the keyboard: when a person sees it and starts typing.
  std::optional<TopLevel> new_window_with_the_keys(const std::set<::Window>& before) {
    std::optional<TopLevel> found;
    wait_until(
        [&] {
          const ::Window focus = keyboard_top_level();
          for (const TopLevel& top : browser_windows()) {
            if (!before.contains(top.id) && focus == top.id) {
              found = top;
              return true;
            }
          }
          return false;
        },
        30s);
    return found;
  }

  // Keys typed for a new window in the page of `opener`, whose page reports
  // the keys it is given (/page-key?): Ctrl+N, then `keys` (a key command of
  // the typing tool's) in the same run or once the new window has the
  // keyboard. The address they make is requested, and the old page gets none
  // of them.
  void type_with_new_window_key(const TopLevel& opener, const std::vector<std::string>& keys,
                                bool once_the_window_shows, const std::string& path) {
    window_ = opener;
    ASSERT_EQ(run_xdotool(screen_.name(), {"windowraise", std::to_string(opener.id)}), 0);
    click_into_page();
    const int requests = server_.request_count(path);
    std::vector<std::string> typed{"key", "--clearmodifiers", "ctrl+n"};
    if (once_the_window_shows) {
      std::set<::Window> before;
      for (const TopLevel& top : browser_windows()) before.insert(top.id);
      ASSERT_EQ(run_xdotool(screen_.name(), typed), 0);
      ASSERT_TRUE(new_window_with_the_keys(before)) << "no new window with the keyboard";
      typed.clear();
    }
    typed.insert(typed.end(), keys.begin(), keys.end());
    ASSERT_EQ(run_xdotool(screen_.name(), typed), 0);
    EXPECT_TRUE(wait_for_requests(path, requests + 1)) << "the edited address went nowhere: " << [&] {
      std::string all;
      for (const std::string& target : server_.requests()) all += target + " ";
      return all;
    }();
    std::string page_keys;
    for (const std::string& target : server_.requests())
      if (target.starts_with("/page-key?")) page_keys += target + " ";
    EXPECT_EQ(page_keys, "") << "keys typed for the new window reached the old page";
  }
};

// Two windows saved at the last quit: each comes back with its chrome drawn
// (address field and tab strip) and its console panel on F12.
TEST_F(Windows, EveryRestoredWindowHasItsChromeAndConsole) {
  ASSERT_TRUE(create_dirs(profile()));
  const SavedTabs saved{.urls = {server_.url("/one")}, .more = {SavedTabs{.urls = {server_.url("/two")}}}};
  ASSERT_TRUE(save_session_file(profile(), saved));
  start_browser(R"("warn_on_close": false, "restore_session": true)");

  for (const char* title : {"One \u2014 Velmorin", "Two \u2014 Velmorin"}) {
    SCOPED_TRACE(title);
    ASSERT_TRUE(wait_until([&] { return window_titled(title).has_value(); }, start_wait(60s)))
        << "no window titled " << title;
  }
  ASSERT_EQ(browser_windows().size(), 2u);
  // Without a window manager both windows sit on top of each other: each is
  // raised in turn and looked at.
  for (const char* title : {"One \u2014 Velmorin", "Two \u2014 Velmorin"}) {
    SCOPED_TRACE(title);
    window_ = *window_titled(title);
    // No window manager gives the raised window the keyboard: the test does.
    ASSERT_EQ(run_xdotool(screen_.name(), {"windowraise", std::to_string(window_.id), "windowfocus", "--sync",
                                           std::to_string(window_.id)}),
              0);
    EXPECT_TRUE(wait_for_address_field(1)) << "the window's chrome page is not drawn";

    // F12 in the page opens the window's console panel: a panel drawn with
    // its header and tabs, not a flat band.
    click_into_page();
    press("F12");
    EXPECT_TRUE(wait_until(
        [&] {
          const Screenshot shot = take_screenshot(screen_.display());
          const int top = window_.y + window_.height - 250, left = window_.x + 8;
          const std::uint32_t corner = shot.pixel(left, top);
          return shot.share_near(left, top, 300, 24, corner, 16) < 0.97 &&
                 shot.share_near(left, top, 300, 24, 0xffffff, 16) < 0.5;
        },
        30s))
        << "F12 showed no console panel";
    press("F12");
  }
}

// A first start without a session opens the product's own site, which the
// session then keeps.
TEST_F(Windows, AFreshStartOpensTheProductsSite) {
  start_browser(R"("warn_on_close": false)");
  EXPECT_TRUE(wait_until(
      [&] {
        const auto saved = saved_tabs();
        return saved && saved->urls == std::vector<std::string>{"qev://velmorin.org"};
      },
      60s))
      << read_file(profile() / "tabs.json").value_or("<no tabs.json>");
}

// Ctrl+N and Ctrl+Shift+N from a page: the new window's address field has the
// keys as soon as its chrome is drawn, without a click.
TEST_F(Windows, ANewWindowTakesATypedAddressAtOnce) {
  struct Case {
    const char* keys;
    const char* title;  // the new window's title once the typed page shows
    const char* path;
    std::uint32_t accent;  // the focused address field's border in the window's dark look
  };
  const Case cases[] = {{"ctrl+n", "Two \u2014 Velmorin", "/two", 0x818cf8},
                        {"ctrl+shift+n", "Private \u2014 Three \u2014 Velmorin", "/three", 0xa855f7}};
  ASSERT_NO_FATAL_FAILURE(
      open_browser(R"("warn_on_close": false)", {server_.url("/one")}, "One \u2014 Velmorin"));
  const TopLevel first = window_;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    window_ = first;
    ASSERT_EQ(run_xdotool(screen_.name(), {"windowraise", std::to_string(first.id)}), 0);
    click_into_page();
    std::set<::Window> before;
    for (const TopLevel& top : browser_windows()) before.insert(top.id);
    press(c.keys);
    ASSERT_TRUE(wait_until(
        [&] {
          for (const TopLevel& top : browser_windows())
            if (!before.contains(top.id)) {
              window_ = top;
              return true;
            }
          return false;
        },
        30s))
        << "no new window";
    ASSERT_TRUE(wait_for_address_field(1)) << "the new window's chrome is not drawn";
    // The field shows that it has the keys: its border takes the accent colour.
    const auto field = chrome_layout().box("#address", 1);
    ASSERT_TRUE(field);
    ASSERT_TRUE(wait_until(
        [&] {
          const Screenshot shot = take_screenshot(screen_.display());
          const int x = window_.x + field->x + 20, y = window_.y + field->y;
          return shot.share_near(x, y, field->width - 40, 2, c.accent, 24) > 0.3;
        },
        30s))
        << "the new window's address field never took the keys";
    ASSERT_EQ(run_xdotool(screen_.name(), {"type", "--delay", "15", server_.url(c.path)}), 0);
    press("Return");
    EXPECT_TRUE(wait_for_requests(c.path, 1)) << "the typed address went nowhere";
    EXPECT_TRUE(wait_until([&] { return window_titled(c.title).has_value(); }, 30s)) << c.title;
  }
}

// An address typed the moment a window shows, before its chrome page can have
// come: the start-up window on a new-tab page, then Ctrl+N's and Ctrl+Shift+N's
// windows. Every key reaches the address field, in order, and the whole
// address is requested.
TEST_F(Windows, AnAddressTypedAsAWindowAppearsArrivesWhole) {
  struct Case {
    const char* keys;  // what opens the window; none for the start-up window
    const char* path;
    const char* title;  // the window's title once the typed page shows
  };
  const Case cases[] = {{nullptr, "/one", "One \u2014 Velmorin"},
                        {"ctrl+n", "/two", "Two \u2014 Velmorin"},
                        {"ctrl+shift+n", "/three", "Private \u2014 Three \u2014 Velmorin"}};
  ASSERT_TRUE(create_dirs(profile()));
  ASSERT_TRUE(write_file_atomically(profile() / "tabs.json", R"({"urls": ["about:newtab"]})"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys ? c.keys : "start-up");
    std::set<::Window> before;
    for (const TopLevel& top : browser_windows()) before.insert(top.id);
    if (c.keys) {
      click_into_page();
      press(c.keys);
    } else {
      start_browser(R"("warn_on_close": false)");
    }
    const auto shown = new_window_with_the_keys(before);
    ASSERT_TRUE(shown) << "no new window with the keyboard";
    window_ = *shown;
    ASSERT_EQ(run_xdotool(screen_.name(), {"type", "--delay", "15", server_.url(c.path)}), 0);
    press("Return");
    EXPECT_TRUE(wait_for_requests(c.path, 1)) << "the typed address did not arrive whole";
    EXPECT_TRUE(wait_until([&] { return window_titled(c.title).has_value(); }, 30s)) << c.title;
  }
}

// Ctrl+N and Ctrl+Shift+N in a page's field, and an address typed at once,
// long before the new window can have the keyboard: the page gets none of the
// keys, and the new window requests the whole address. After Ctrl+N then
// Ctrl+Shift+N the address is the private window's.
TEST_F(Windows, AnAddressTypedRightAfterTheNewWindowKeyLeavesTheOldPageAlone) {
  struct Case {
    std::vector<std::string> keys;
    const char* path;
    const char* title;  // the new window's title once the typed page shows
  };
  const Case cases[] = {{{"ctrl+n"}, "/two", "Two \u2014 Velmorin"},
                        {{"ctrl+shift+n"}, "/three", "Private \u2014 Three \u2014 Velmorin"},
                        {{"ctrl+n", "ctrl+shift+n"}, "/four", "Private \u2014 Four \u2014 Velmorin"}};
  ASSERT_NO_FATAL_FAILURE(
      open_browser(R"("warn_on_close": false)", {server_.url("/field")}, "Field \u2014 Velmorin"));
  const TopLevel first = window_;
  int focused = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    window_ = first;
    ASSERT_EQ(run_xdotool(screen_.name(), {"windowraise", std::to_string(first.id)}), 0);
    click_into_page();
    ++focused;
    ASSERT_TRUE(wait_until(
        [&] {
          int count = 0;
          for (const std::string& target : server_.requests()) count += target.starts_with("/field-clicked?");
          return count >= focused;
        },
        30s))
        << "the click did not reach the page's field";
    // One run of the typing tool: the address follows the key at once.
    std::vector<std::string> typed{"key", "--clearmodifiers"};
    typed.insert(typed.end(), c.keys.begin(), c.keys.end());
    typed.insert(typed.end(), {"type", "--delay", "15", server_.url(c.path)});
    ASSERT_EQ(run_xdotool(screen_.name(), typed), 0);
    press("Return");
    EXPECT_TRUE(wait_for_requests(c.path, 1)) << "the typed address did not arrive whole";
    EXPECT_TRUE(wait_until([&] { return window_titled(c.title).has_value(); }, 30s)) << c.title;
    std::string page_keys;
    for (const std::string& target : server_.requests())
      if (target.starts_with("/page-key?")) page_keys += target + " ";
    EXPECT_EQ(page_keys, "") << "keys typed for the new window reached the old page";
  }
}

// Ctrl+N and, in the same go, keys that edit: a paste of a copied address
// then Return, and an address mended with Ctrl+Backspace and a Shift+Left
// selection typed over. Each key has its own effect in the new window's
// field, the Return only after every one before it (the paste's text
// included), and the old page gets none of them.
TEST_F(Windows, EditingKeysTypedWithTheNewWindowKeyKeepTheirEffect) {
  // A field as big as the page, holding the address to copy; once it is
  // copied, the page reports every key it is given.
  serve_page("/copy", R"(<!doctype html><html><head><title>Copy</title><style>
html,body{margin:0;height:100%} input{box-sizing:border-box;width:100%;height:100%;border:0}</style></head>
<body><input aria-label="address"><script>
var field = document.querySelector('input'), copied = false;
field.value = location.origin + '/two';
field.addEventListener('mousedown', function () { new Image().src = '/copy-clicked?' + Date.now(); });
document.addEventListener('copy', function () {
  copied = true;
  new Image().src = '/copied?' + Date.now();
});
addEventListener('keydown', function (e) {
  if (copied && !/^(Control|Shift)$/.test(e.key)) new Image().src = '/page-key?' + encodeURIComponent(e.key);
}, true);
</script></body></html>)");
  const auto requested = [&](std::string_view prefix) {
    return std::ranges::any_of(server_.requests(),
                               [&](const std::string& t) { return t.starts_with(prefix); });
  };
  struct Case {
    const char* name;
    std::vector<std::string> keys;  // xdotool's, after Ctrl+N
    bool once_the_window_shows;     // else in the same run as Ctrl+N
    const char* path;
  };
  const auto edits =
      key_run({keys_of(server_.url("/thrXX wrong")),
               {"ctrl+BackSpace", "BackSpace", "shift+Left", "shift+Left", "e", "e", "Return"}});
  const std::vector<std::string> paste{"key", "--clearmodifiers", "ctrl+v", "Return"};
  const Case cases[] = {
      {"a paste then Return", paste, false, "/two"},
      {"a word deleted and a selection typed over", edits, false, "/three"},
      {"a paste then Return as the window shows", paste, true, "/two"},
      {"a word deleted and a selection typed over as the window shows", edits, true, "/three"},
  };
  ASSERT_NO_FATAL_FAILURE(
      open_browser(R"("warn_on_close": false)", {server_.url("/copy")}, "Copy \u2014 Velmorin"));
  const TopLevel first = window_;
  click_into_page();
  ASSERT_TRUE(wait_until([&] { return requested("/copy-clicked?"); }, 30s))
      << "the click did not reach the page's field";
  press("ctrl+a");
  press("ctrl+c");
  ASSERT_TRUE(wait_until([&] { return requested("/copied?"); }, 30s)) << "the page's address was not copied";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(type_with_new_window_key(first, c.keys, c.once_the_window_shows, c.path));
  }
}

// Ctrl+N and, in the same go, keys that move the caret or undo: a plain Left
// leaves a selection at its left edge, and an undo empties the field, then a
// redo brings the address back, as in the field itself.
TEST_F(Windows, CaretAndUndoKeysTypedWithTheNewWindowKeyKeepTheirEffect) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;  // xdotool's, after Ctrl+N
    const char* path;
  };
  const Case cases[] = {
      // "ur" selected from the end of "/fur"; Left puts the caret at its left edge, "/f|ur", where "o" goes.
      {"a plain Left over a selection",
       key_run({keys_of(server_.url("/fur")), {"shift+Left", "shift+Left", "Left", "o", "Return"}}), "/four"},
      // Were the undo not to empty the field, the second address would follow the first.
      {"an undo then a redo",
       key_run({keys_of(server_.url("/wrong")),
                {"ctrl+z"},
                keys_of(server_.url("/three")),
                {"ctrl+z", "ctrl+shift+z", "Return"}}),
       "/three"},
  };
  ASSERT_NO_FATAL_FAILURE(
      open_browser(R"("warn_on_close": false)", {server_.url("/field")}, "Field \u2014 Velmorin"));
  const TopLevel first = window_;
  for (const bool once_the_window_shows : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (once_the_window_shows ? " as the window shows" : ""));
      ASSERT_NO_FATAL_FAILURE(type_with_new_window_key(first, c.keys, once_the_window_shows, c.path));
    }
  }
}

// Ctrl+T from a page: the address typed as soon as the new tab's field shows
// the keys goes there whole, however late the new tab's own page comes.
TEST_F(Windows, ANewTabTakesAnAddressTypedAsSoonAsItsFieldHasTheKeys) {
  constexpr std::uint32_t kAccent = 0x818cf8;  // the focused field's border, dark look
  ASSERT_NO_FATAL_FAILURE(
      open_browser(R"("warn_on_close": false)", {server_.url("/one")}, "One \u2014 Velmorin"));
  const auto field = chrome_layout().box("#address", 2);
  ASSERT_TRUE(field);
  for (const char* path : {"/two", "/three"}) {
    SCOPED_TRACE(path);
    click_into_page();
    press("ctrl+t");
    ASSERT_TRUE(wait_until(
        [&] {
          const Screenshot shot = take_screenshot(screen_.display());
          const int x = window_.x + field->x + 20, y = window_.y + field->y;
          return shot.share_near(x, y, field->width - 40, 2, kAccent, 24) > 0.3;
        },
        30s))
        << "the new tab's address field never took the keys";
    ASSERT_EQ(run_xdotool(screen_.name(), {"type", "--delay", "15", server_.url(path)}), 0);
    press("Return");
    EXPECT_TRUE(wait_for_requests(path, 1)) << "the typed address went nowhere whole";
    const std::string title = std::string(path == std::string("/two") ? "Two" : "Three") + " \u2014 Velmorin";
    EXPECT_TRUE(wait_until([&] { return window_titled(title).has_value(); }, 30s)) << title;
    press("ctrl+w");
    ASSERT_TRUE(wait_until([&] { return window_titled("One \u2014 Velmorin").has_value(); }, 30s));
  }
}

// Ctrl+Q in a page quits; with two tabs open it asks first, in a question
// that belongs to the browser's window, and No keeps everything.
TEST_F(Windows, CtrlQQuitsAndAsksOverTheWindowWhenTabsWouldBeLost) {
  ASSERT_NO_FATAL_FAILURE(
      open_browser("", {server_.url("/one"), server_.url("/two")}, "Two \u2014 Velmorin"));
  click_into_page();
  press("ctrl+q");
  std::optional<TopLevel> question;
  ASSERT_TRUE(wait_until([&] { return (question = window_titled("Close Velmorin")).has_value(); }, 30s))
      << "Ctrl+Q asked nothing";
  ::Window owner = 0;
  ASSERT_TRUE(XGetTransientForHint(screen_.display(), question->id, &owner));
  EXPECT_EQ(owner, window_.id) << "the question has no parent window";
  press("Escape");
  ASSERT_TRUE(wait_until([&] { return !window_titled("Close Velmorin"); }, 30s));
  EXPECT_TRUE(browser_->running()) << "No quit the browser";

  // One tab left: Ctrl+Q quits at once.
  click_into_page();
  press("ctrl+w");
  ASSERT_TRUE(wait_for_window_title("One \u2014 Velmorin"));
  click_into_page();
  press("ctrl+q");
  ASSERT_TRUE(wait_until([&] { return !browser_->running(); }, 30s)) << "Ctrl+Q did not quit";
  EXPECT_EQ(browser_->exit_status(), 0);
}

// A download whose tab closes before the file is complete: the file still
// lands, about:downloads shows it completed; and the link's tab stays on its
// page, its loading ended.
class Downloads : public Windows {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Windows::SetUp());
    ASSERT_TRUE(create_dirs(downloads()));
    ASSERT_TRUE(create_dirs(config()));
    ASSERT_TRUE(write_file_atomically(config() / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n"));
    extra_env_["HOME"] = home_.path().string();
    extra_env_["XDG_CONFIG_HOME"] = config().string();
    serve_page("/links", R"(<!doctype html><html><head><title>Links</title></head>
<body style="margin:0"><a href="/file.bin" style="display:block;height:100vh">the file</a></body></html>)");
    // Enough of the file for the engine to decide on it; the rest waits.
    server_.set_answer("/file.bin",
                       {.body = std::string(4096, 'x'),
                        .headers = {{"Content-Type", "application/octet-stream"},
                                    {"Content-Disposition", "attachment; filename=\"file.bin\""}},
                        .held_tail = "the file's end"});
  }
  std::filesystem::path downloads() const { return home_.path() / "Fetched"; }
  std::filesystem::path config() const { return home_.path() / "config"; }
};

TEST_F(Downloads, ADownloadsEndIsShownAfterItsTabClosedAndItsLinkLeavesThePageAsItWas) {
  const std::vector<std::string> pages{server_.url("/one"), server_.url("/links")};
  ASSERT_NO_FATAL_FAILURE(
      open_browser(R"("warn_on_close": false, "theme": "dark")", pages, "Links \u2014 Velmorin"));
  click_into_page();  // on the link
  ASSERT_TRUE(wait_for_requests("/file.bin", 1));
  ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(downloads() / "file.bin"); }, 30s))
      << "the download never started";
  // The tab stays on its page: the session keeps the page, not the file's address.
  EXPECT_TRUE(wait_until(
      [&] {
        const auto saved = saved_tabs();
        return saved && saved->urls == pages;
      },
      30s))
      << read_file(profile() / "tabs.json").value_or("<no tabs.json>");

  // The tab closes while the file is still on its way. The page keeps the
  // focus of the click on its link (another click there would start a second
  // download), and the shortcut is caught in every view.
  press("ctrl+w");
  ASSERT_TRUE(wait_for_window_title("One \u2014 Velmorin")) << window_title();
  server_.release_tails();
  const std::string whole = std::string(4096, 'x') + "the file's end";
  ASSERT_TRUE(wait_until([&] { return read_all(downloads() / "file.bin") == whole; }, 30s));

  click_into_page();
  press("ctrl+j");
  ASSERT_TRUE(wait_for_window_title("Downloads \u2014 Velmorin")) << window_title();
  // The finished row's green "Completed" badge: a row still downloading has none.
  EXPECT_TRUE(wait_until(
      [&] {
        const Screenshot shot = take_screenshot(screen_.display());
        const int x = window_.x, y = window_.y + kContentTop, h = window_.height - kContentTop;
        return shot.share_near(x, y, kWindowWidth, h, kOk, 40) * kWindowWidth * h >= 20;
      },
      30s))
      << "the download's end was never shown";
}

}  // namespace
}  // namespace velmorin::e2e
