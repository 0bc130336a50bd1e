// A page's print() on the real browser: the dialog it opens is its tab's
// (one at a time, shown with its tab, named for its site, gone with its
// document), it opens only where the user is looking at the page with the
// keyboard in it, and after a cancel only with the user's act in the frame
// that asks, wherever the page takes the tab. What the user types elsewhere
// goes where they typed it.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "browser_in_use.h"

namespace velmorin::e2e {
namespace {

using namespace std::chrono_literals;

constexpr int kChromeHeight = 84;  // where the page starts, with the find bar closed

// Whether a window is a print dialog, whatever site it names.
bool is_print_dialog(const TopLevel& top) {
  return top.name == "Print" || top.name.starts_with("Print \u2014 ");
}

// The viewable print dialogs on the display.
std::vector<TopLevel> print_dialogs(Display* display) {
  std::vector<TopLevel> dialogs;
  for (const TopLevel& top : top_levels(display))
    if (is_print_dialog(top)) dialogs.push_back(top);
  return dialogs;
}

// The title of a print dialog for a page of `server`: it names the site.
std::string print_dialog_title_for(const LoopbackHttpServer& server) {
  std::string host = server.url("/").substr(std::string_view("http://").size());
  return "Print \u2014 " + host.substr(0, host.find(':'));
}

// Requests for `path` on `server` whatever their query: a page's reports
// carry a changing one so that none is answered from the cache.
int hits_on(const LoopbackHttpServer& server, const std::string& path) {
  int count = 0;
  for (const std::string& target : server.requests()) count += target == path || target.starts_with(path + "?");
  return count;
}

class PagePrinting : public BrowserInUse {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(BrowserInUse::SetUp());
    serve_page("/second", titled_page("Second page"));
  }

  void press(const std::string& keys) {
    ASSERT_EQ(run_xdotool(screen_.name(), {"key", "--clearmodifiers", keys}), 0) << keys;
  }
  // A real click into the web page under the chrome, which gives it the keyboard.
  void click_into_page() { click_in_window(kWindowWidth / 2, 300); }
  int hits(const std::string& path) const { return hits_on(server_, path); }

  // The browser's window has the keyboard again, as a window manager gives
  // it back when a dialog over it goes (the display has none).
  void window_takes_the_keys() {
    ASSERT_EQ(run_xdotool(screen_.name(), {"windowraise", std::to_string(window_.id), "windowfocus", "--sync",
                                           std::to_string(window_.id)}),
              0);
  }

  // The page's dialog, open over the browser's window and moved out of the
  // way of the tab strip and the page's middle (nothing else places it).
  std::optional<TopLevel> dialog_over_window(const std::string& window_title, int tab_count,
                                             const std::string& dialog_title) {
    const auto dialog = settled_top_level(screen_.display(), dialog_title, 60s);
    if (!dialog) {
      ADD_FAILURE() << "the page's print() opened no dialog named " << dialog_title;
      return std::nullopt;
    }
    if (!wait_for_window_title(window_title, 30s) || !wait_for_address_field(tab_count)) {
      ADD_FAILURE() << "the browser's window is not up beside the dialog: " << this->window_title();
      return std::nullopt;
    }
    EXPECT_EQ(run_xdotool(screen_.name(), {"windowmove", "--sync", std::to_string(dialog->id),
                                           std::to_string(window_.x + 300), std::to_string(window_.y + 400)}),
              0);
    return dialog;
  }
  std::optional<TopLevel> dialog_over_window(const std::string& window_title, int tab_count) {
    return dialog_over_window(window_title, tab_count, print_dialog_title_for(server_));
  }

  // Escape in the dialog placed by dialog_over_window, as the user cancels
  // it; then the window has the keys back.
  void cancel(const TopLevel& dialog) {
    ASSERT_EQ(run_xdotool(screen_.name(), {"mousemove", "--sync", std::to_string(window_.x + 300 + dialog.width / 2),
                                           std::to_string(window_.y + 400 + dialog.height / 2)}),
              0);
    press("Escape");
    ASSERT_TRUE(wait_until([&] { return print_dialogs(screen_.display()).empty(); }, 10s))
        << "the print dialog stayed";
    ASSERT_NO_FATAL_FAILURE(window_takes_the_keys());
  }

  // Whether a print dialog is stacked above the browser's window.
  bool dialog_above_window() {
    bool window_seen = false;
    for (const TopLevel& top : top_levels(screen_.display())) {  // from the bottom up
      if (top.id == window_.id) window_seen = true;
      if (window_seen && is_print_dialog(top)) return true;
    }
    return false;
  }

  // Whether more than `count` print dialogs come up while the page asks
  // `asks` more times, as `asked` counts them.
  bool dialogs_over(std::size_t count, const std::function<int()>& asked, int asks) {
    const int until = asked() + asks;
    bool over = false;
    EXPECT_TRUE(wait_until(
        [&] {
          over = over || print_dialogs(screen_.display()).size() > count;
          return over || asked() >= until;
        },
        30s))
        << "the page stopped asking";
    return over;
  }
  bool dialogs_over(std::size_t count, const std::string& asked, int asks) {
    return dialogs_over(count, [&] { return hits(asked); }, asks);
  }
};

// A page that asks to be printed, twice, as soon as it has loaded.
constexpr char kPrintingPage[] = R"(<!doctype html><html><head><title>Printing page</title></head>
<body>Printing page<script>
addEventListener('load', function () { print(); print(); });
</script></body></html>)";

// How the user gets rid of a page's print dialog.
struct PrintDialogEnd {
  std::string name;
  bool close_tab = false;  // else Escape in the dialog
  friend void PrintTo(const PrintDialogEnd& end, std::ostream* out) { *out << end.name; }
};

class PagesPrintDialog : public PagePrinting, public ::testing::WithParamInterface<PrintDialogEnd> {};

TEST_P(PagesPrintDialog, IsTheTabsOwnAndGoesWithoutACritical) {
  serve_page("/printing", kPrintingPage);
  start_browser("", {server_.url("/second"), server_.url("/printing")});
  const auto dialog = settled_top_level(screen_.display(), print_dialog_title_for(server_), 60s);
  ASSERT_TRUE(dialog) << "the page's print() opened no dialog";
  EXPECT_EQ(print_dialogs(screen_.display()).size(), 1u) << "a page has one print dialog at a time";

  if (GetParam().close_tab) {
    ASSERT_TRUE(wait_for_window_title("Printing page \u2014 Velmorin", 30s))
        << "the browser's window is not up beside the dialog: " << window_title();
    ASSERT_TRUE(wait_for_address_field(2)) << "the chrome page is not drawn";
    // Out of the way of the tab strip: nothing else places it.
    ASSERT_EQ(run_xdotool(screen_.name(), {"windowmove", "--sync", std::to_string(dialog->id),
                                           std::to_string(window_.x + 300), std::to_string(window_.y + 400)}),
              0);
    ASSERT_NO_FATAL_FAILURE(click(".tab.active .close", 2));
    ASSERT_TRUE(wait_for_window_title("Second page \u2014 Velmorin", 30s))
        << "the tab did not close: " << window_title();
  } else {
    ASSERT_EQ(
        run_xdotool(screen_.name(), {"mousemove", "--sync", std::to_string(dialog->x + dialog->width / 2),
                                     std::to_string(dialog->y + dialog->height / 2)}),
        0);
    press("Escape");
  }
  EXPECT_TRUE(wait_until([&] { return print_dialogs(screen_.display()).empty(); }, 10s))
      << "the print dialog stayed";

  // The browser is still there and answers (a critical would have stopped it).
  ASSERT_TRUE(wait_for_window_title(
      GetParam().close_tab ? "Second page \u2014 Velmorin" : "Printing page \u2014 Velmorin", 30s))
      << window_title();
  click_in_window(kWindowWidth / 2, 300);
  press("ctrl+t");
  EXPECT_TRUE(wait_for_window_title("Velmorin", 30s)) << window_title();
  EXPECT_TRUE(browser_->running());
  EXPECT_TRUE(print_dialogs(screen_.display()).empty()) << "the page's second print() opened another dialog";
}

INSTANTIATE_TEST_SUITE_P(EveryEnd, PagesPrintDialog,
                         ::testing::Values(PrintDialogEnd{"Escape"}, PrintDialogEnd{"TabClosed", true}),
                         [](const auto& info) { return info.param.name; });

// A page that asks to be printed as soon as it has loaded and then every
// 100 ms, and says when it has asked.
constexpr char kPrintingAgainPage[] = R"(<!doctype html><html><head><title>Printing again</title></head>
<body style="height:100vh;margin:0">Printing again<script>
function ask() { print(); new Image().src = '/asked?' + Date.now() + Math.random(); }
addEventListener('load', function () { ask(); setInterval(ask, 100); });
</script></body></html>)";

// The user cancelled the page's dialog: the page asking again and again opens
// none for a while.
TEST_F(PagePrinting, APageAskingAgainAfterEscapeOpensNoDialog) {
  serve_page("/again", kPrintingAgainPage);
  start_browser("", {server_.url("/again")});
  const auto dialog = dialog_over_window("Printing again \u2014 Velmorin", 1);
  ASSERT_TRUE(dialog);
  ASSERT_NO_FATAL_FAILURE(cancel(*dialog));
  EXPECT_FALSE(dialogs_over(0, "/asked", 30)) << "the page's print() opened the dialog again";
  // The user's own Print command still opens it. The window gets the keys
  // from a click on its tab: a press into the page would let the page's
  // print() open the dialog itself.
  ASSERT_NO_FATAL_FAILURE(click(".tab.active", 1));
  press("ctrl+p");
  EXPECT_TRUE(wait_until([&] { return print_dialogs(screen_.display()).size() == 1; }, 30s))
      << "the Print command opened no dialog";
}

// Reports each key's release the page is given.
constexpr char kReleaseReporter[] = R"(<script>
addEventListener('keyup', function (e) { new Image().src = '/up-' + e.key + '?' + Date.now(); }, true);
</script>)";

// A key as the page names it and as xdotool does.
struct PageKey {
  std::string name;
  std::string typed;
  friend void PrintTo(const PageKey& key, std::ostream* out) { *out << key.name; }
};

// After the user cancelled the page's dialog, a key into the page that is no
// act of the user's (Escape, a bare Shift) leaves its print() paused. The
// window gets the keyboard back with no press into the page.
class PrintingPagesAfterACancel : public PagePrinting, public ::testing::WithParamInterface<PageKey> {};

TEST_P(PrintingPagesAfterACancel, AKeyThatIsNoActOpensNoDialog) {
  serve_page("/again", std::string(kPrintingAgainPage) + kReleaseReporter);
  start_browser("", {server_.url("/again")});
  const auto dialog = dialog_over_window("Printing again \u2014 Velmorin", 1);
  ASSERT_TRUE(dialog);
  ASSERT_NO_FATAL_FAILURE(cancel(*dialog));
  press(GetParam().typed);
  ASSERT_TRUE(wait_until([&] { return hits("/up-" + GetParam().name) >= 1; }, 30s)) << "the key never reached the page";
  EXPECT_FALSE(dialogs_over(0, "/asked", 30)) << "the page's print() opened the dialog again";
}

INSTANTIATE_TEST_SUITE_P(NoAct, PrintingPagesAfterACancel,
                         ::testing::Values(PageKey{"Escape", "Escape"}, PageKey{"Shift", "shift"}),
                         [](const auto& info) { return info.param.name; });

// The dialog goes with its tab: hidden while another tab is shown, back
// when its own is.
TEST_F(PagePrinting, TheDialogIsShownOnlyWithItsTab) {
  serve_page("/again", kPrintingAgainPage);
  start_browser("", {server_.url("/second"), server_.url("/again")});
  ASSERT_TRUE(dialog_over_window("Printing again \u2014 Velmorin", 2));
  // The chrome laid out for the tests has its last tab active: the other is the first.
  ASSERT_NO_FATAL_FAILURE(click(".tab:not(.active)", 2));
  ASSERT_TRUE(wait_for_window_title("Second page \u2014 Velmorin", 30s)) << window_title();
  EXPECT_TRUE(wait_until([&] { return print_dialogs(screen_.display()).empty(); }, 10s))
      << "the dialog stayed over the other tab";
  // Its page asking meanwhile brings up nothing over the other tab.
  EXPECT_FALSE(dialogs_over(0, "/asked", 10)) << "the hidden tab's print() showed a dialog";

  ASSERT_NO_FATAL_FAILURE(click(".tab.active", 2));  // the last tab's place
  ASSERT_TRUE(wait_for_window_title("Printing again \u2014 Velmorin", 30s)) << window_title();
  EXPECT_TRUE(wait_until([&] { return print_dialogs(screen_.display()).size() == 1; }, 10s))
      << "the dialog did not come back with its tab";
  EXPECT_FALSE(dialogs_over(1, "/asked", 10)) << "a page has one print dialog at a time";
}

// The Print command while the page's dialog is open raises that dialog: a
// view has one at a time.
TEST_F(PagePrinting, ThePrintCommandOverAPagesDialogKeepsOneDialog) {
  serve_page("/printing", kPrintingPage);
  start_browser("", {server_.url("/printing")});
  ASSERT_TRUE(dialog_over_window("Printing page \u2014 Velmorin", 1));
  // The browser's window over the dialog, with the keys, as a person who
  // went back to the page would have it.
  ASSERT_NO_FATAL_FAILURE(window_takes_the_keys());
  ASSERT_TRUE(wait_until([&] { return !dialog_above_window(); }, 10s)) << "the dialog stayed on top";
  click_into_page();
  press("ctrl+p");
  // The command carried out shows as the dialog raised over the window.
  ASSERT_TRUE(wait_until([&] { return dialog_above_window(); }, 30s)) << "the Print command raised no dialog";
  EXPECT_FALSE(wait_until([&] { return print_dialogs(screen_.display()).size() > 1; }, 3s))
      << "the Print command opened a second dialog";
  EXPECT_EQ(print_dialogs(screen_.display()).size(), 1u);
}

// A page in a tab that is not shown opens no dialog with its print().
TEST_F(PagePrinting, ABackgroundTabsPrintOpensNoDialog) {
  serve_page("/hidden", R"(<!doctype html><html><head><title>Printing hidden</title></head>
<body>Printing hidden<script>
setInterval(function () {
  if (!document.hidden) return;
  print();
  new Image().src = '/asked?' + Date.now() + Math.random();
}, 100);
</script></body></html>)");
  ASSERT_NO_FATAL_FAILURE(open_browser("", {server_.url("/hidden")}, "Printing hidden \u2014 Velmorin"));
  click_into_page();
  press("ctrl+t");
  ASSERT_TRUE(wait_for_window_title("Velmorin", 30s)) << window_title();
  ASSERT_TRUE(wait_until([&] { return hits("/asked") >= 1; }, 30s)) << "the page in the background asked for nothing";
  EXPECT_FALSE(dialogs_over(0, "/asked", 20)) << "a background tab's print() opened a dialog";
}

// A page that asks to be printed whenever its window has lost the keyboard,
// the moment it loses it and then every 100 ms, reloading itself every
// second; it says when it has asked.
constexpr char kPrintingWhenLeftPage[] = R"(<!doctype html><html><head><title>Printing when left</title></head>
<body style="height:100vh;margin:0">Printing when left<script>
function ask() {
  if (document.hasFocus()) return;
  print();
  new Image().src = '/asked?' + Date.now() + Math.random();
}
addEventListener('blur', ask);
setInterval(ask, 100);
setTimeout(function () { location.reload(); }, 1000);
</script></body></html>)";

class PrintingLeftBehind : public PagePrinting {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(PagePrinting::SetUp());
    serve_page("/left", kPrintingWhenLeftPage);
    serve_page("/typed", titled_page("Typed page"));
    ASSERT_NO_FATAL_FAILURE(
        open_browser(R"("warn_on_close": false)", {server_.url("/left")}, "Printing when left \u2014 Velmorin"));
    click_into_page();
  }
  // An address long enough to be typed over many of the page's asks.
  std::string long_address() const { return "/typed?" + std::string(90, 'x'); }
};

// The user opens a new window from the page and types an address there at
// once: the page left behind asks to be printed as its window loses the
// keyboard, and opens no dialog to take what is typed.
TEST_F(PrintingLeftBehind, AnAddressTypedAtOnceAfterCtrlNGoesOut) {
  // One run of the typing tool: the address follows the key at once.
  ASSERT_EQ(run_xdotool(screen_.name(), {"key", "--clearmodifiers", "ctrl+n", "type", "--delay", "15",
                                         server_.url(long_address())}),
            0);
  press("Return");
  EXPECT_TRUE(wait_for_requests(long_address(), 1)) << "the address typed after Ctrl+N did not go out whole";
  EXPECT_GE(hits("/asked"), 1) << "the page did not ask as its window lost the keys";
  EXPECT_TRUE(print_dialogs(screen_.display()).empty()) << "the page left behind opened a dialog";
}

// The page in the window behind goes on reloading and asking while the user
// types an address into the new window's bar: the address goes out whole.
TEST_F(PrintingLeftBehind, AnAddressTypedInAnotherWindowGoesOut) {
  const TopLevel first = window_;
  press("ctrl+n");
  ASSERT_TRUE(wait_until(
      [&] {
        for (const TopLevel& top : top_levels(screen_.display()))
          if (top.width == kWindowWidth && top.id != first.id && top.name == "Velmorin") {
            window_ = top;
            return true;
          }
        return false;
      },
      30s))
      << "no new window";
  ASSERT_NO_FATAL_FAILURE(wait_for_address_focus(1));
  const int asked = hits("/asked");
  const int loads = server_.request_count("/left");
  ASSERT_EQ(run_xdotool(screen_.name(), {"type", "--delay", "15", server_.url(long_address())}), 0);
  press("Return");
  EXPECT_TRUE(wait_for_requests(long_address(), 1)) << "the address typed in the new window did not go out whole";
  EXPECT_GT(hits("/asked"), asked) << "the page behind stopped asking";
  EXPECT_GT(server_.request_count("/left"), loads) << "the page behind stopped reloading";
  EXPECT_TRUE(print_dialogs(screen_.display()).empty()) << "the page behind opened a dialog";
}

// A page that asks to be printed as it loads and reloads itself three
// seconds later, whether the user has answered or not.
constexpr char kReloadingPrintPage[] = R"(<!doctype html><html><head><title>Reloading print</title></head>
<body style="height:100vh;margin:0">Reloading print<script>
print();
new Image().src = '/asked?' + Date.now() + Math.random();
setTimeout(function () { location.reload(); }, 3000);
</script></body></html>)";

// The page's own load closes its dialog unanswered: that counts as a cancel,
// and the reloaded page asking gets no fresh dialog, however often it reloads.
TEST_F(PagePrinting, APageReloadingItselfBeforeTheAnswerGetsOneDialog) {
  serve_page("/reloading", kReloadingPrintPage);
  start_browser("", {server_.url("/reloading")});
  ASSERT_TRUE(wait_until([&] { return print_dialogs(screen_.display()).size() == 1; }, 60s))
      << "the page's print() opened no dialog";
  ASSERT_TRUE(wait_until([&] { return print_dialogs(screen_.display()).empty(); }, 30s))
      << "the page's reload left its dialog up";
  ASSERT_TRUE(wait_for_window_title("Reloading print \u2014 Velmorin", 30s)) << window_title();
  ASSERT_NO_FATAL_FAILURE(window_takes_the_keys());
  EXPECT_FALSE(dialogs_over(0, "/asked", 4)) << "the reloaded page got a fresh dialog";
}

// A site's ticket page: a "Print ticket" button across its top (its click
// prints) and, below it, room for a click of the user's that asks for
// nothing. The page reads /ask<its path> again and again: "print" has it
// print by itself, an address sends the tab there. It prints with print(), or
// with execCommand('print') when its query is "?command".
constexpr char kTicketPage[] = R"(<!doctype html><html><head><title>Ticket</title></head>
<body style="margin:0;height:100vh">
<button id="ticket" style="position:absolute;left:0;top:0;width:100%;height:160px">Print ticket</button>
<script>
function report(what) { new Image().src = '/' + what + '?' + Date.now() + Math.random(); }
function printTicket() { if (location.search === '?command') document.execCommand('print'); else print(); }
ticket.addEventListener('click', function () { printTicket(); report('clicked'); });
var leaving = false;
setInterval(function () {
  fetch('/ask' + location.pathname, {cache: 'no-store'}).then(function (r) { return r.text(); })
      .then(function (text) {
    if (text === 'print') { printTicket(); report('asked'); }
    else if (text.startsWith('http') && !leaving) { leaving = true; location.href = text; }
  });
}, 100);
</script></body></html>)";

// Who opened the dialog the user cancels.
enum class DialogOpener { TicketButton, PrintCommand };
// What comes after the cancel.
enum class AfterCancel {
  ButtonClickedAgain,
  PageAsksByItself,
  ShiftPressedThenPageAsks,  // a bare modifier is no act of the user's
  UserReloadsThenPageAsks,   // the user's own load starts the tab over
  PageMovesTheTabThenAsks,   // to the row's `next` page
};
// Where the page moves the tab after the cancel.
enum class NextPage { Stays, SameSite, AnotherAddress, SameNameWithRootDot };

struct PrintAfterCancel {
  std::string name;
  DialogOpener opener;
  AfterCancel after;
  bool dialog_opens;
  NextPage next = NextPage::Stays;
  std::string query = {};  // of the ticket page's address
  friend void PrintTo(const PrintAfterCancel& row, std::ostream* out) { *out << row.name; }
};

class TicketPrinting : public PagePrinting {
 protected:
  // What the print dialog's file printer wrote, wherever in the home folder.
  std::vector<std::filesystem::path> printed_files() const {
    std::vector<std::filesystem::path> found;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(home_.path(), error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
      if (it->path().filename().string().starts_with("output.")) found.push_back(it->path());
    return found;
  }

  static constexpr int kTicketButtonY = kChromeHeight + 80;

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(PagePrinting::SetUp());
    for (LoopbackHttpServer* site : {&server_, &other_site_}) {
      for (const char* page : {"/ticket", "/ticket2"}) {
        site->set_answer(page, {.body = kTicketPage, .headers = {{"Cache-Control", "no-store"}}});
        ask(*site, page, "");
      }
    }
  }
  void ask(LoopbackHttpServer& site, const std::string& page, const std::string& what) {
    site.set_answer("/ask" + page, {.body = what, .headers = {{"Cache-Control", "no-store"}}});
  }

  // The ticket page (by the host name given, the server's address if none)
  // in the browser, with a dialog opened by `opener` over it.
  std::optional<TopLevel> open_ticket_dialog(DialogOpener opener, const std::string& host = {},
                                             const std::string& query = {}) {
    open_browser("", {server_.url("/ticket" + query, host)}, "Ticket \u2014 Velmorin");
    if (HasFatalFailure()) return std::nullopt;
    if (opener == DialogOpener::TicketButton) {
      click_in_window(kWindowWidth / 2, kTicketButtonY);
    } else {
      click_into_page();
      press("ctrl+p");
    }
    return dialog_over_window("Ticket \u2014 Velmorin", 1,
                              host.empty() ? print_dialog_title_for(server_) : "Print \u2014 " + host);
  }

  LoopbackHttpServer other_site_{"127.0.0.2"};
};

class PrintingTickets : public TicketPrinting, public ::testing::WithParamInterface<PrintAfterCancel> {};

// The pause after a cancel is for a page that asks by itself, only after a
// dialog it opened, and it goes with the tab: the user's click on the site's
// own button prints at once, a cancel of the user's own Print command pauses
// nothing, the user's Reload starts the tab over, and a page that moves the
// tab anywhere (its own site, another address, its own name written with the
// root's dot) asks there in vain.
TEST_P(PrintingTickets, PrintAfterACancel) {
  const PrintAfterCancel& row = GetParam();
  const std::string first_host = row.next == NextPage::SameNameWithRootDot ? "localhost" : "";
  const auto dialog = open_ticket_dialog(row.opener, first_host, row.query);
  ASSERT_TRUE(dialog);
  ASSERT_NO_FATAL_FAILURE(cancel(*dialog));

  LoopbackHttpServer& asking_site = row.next == NextPage::AnotherAddress ? other_site_ : server_;
  std::string asked = "/asked";
  switch (row.after) {
    case AfterCancel::ButtonClickedAgain:
      click_in_window(kWindowWidth / 2, kTicketButtonY);
      asked = "/clicked";
      break;
    case AfterCancel::UserReloadsThenPageAsks:
    case AfterCancel::ShiftPressedThenPageAsks:
      press(row.after == AfterCancel::UserReloadsThenPageAsks ? "F5" : "shift");
      [[fallthrough]];
    case AfterCancel::PageAsksByItself:
      ask(server_, "/ticket", "print");
      break;
    case AfterCancel::PageMovesTheTabThenAsks: {
      const std::string next_page = row.next == NextPage::AnotherAddress ? "/ticket" : "/ticket2";
      ask(asking_site, next_page, "print");
      const std::string next_url = row.next == NextPage::AnotherAddress  ? other_site_.url(next_page)
                                   : row.next == NextPage::SameNameWithRootDot ? server_.url(next_page, "localhost.")
                                                                             : server_.url(next_page);
      ask(server_, "/ticket", next_url);
      ASSERT_TRUE(wait_until([&] { return asking_site.request_count(next_page) >= 1; }, 30s))
          << "the page did not move the tab to " << next_url;
      break;
    }
  }
  if (row.dialog_opens) {
    EXPECT_TRUE(wait_until([&] { return print_dialogs(screen_.display()).size() == 1; }, 30s))
        << "no dialog opened";
  } else {
    EXPECT_FALSE(dialogs_over(0, [&] { return hits_on(asking_site, asked); }, 30))
        << "the page's print() opened the dialog again";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PrintingTickets,
    ::testing::Values(
        PrintAfterCancel{"TheButtonClickedAgain", DialogOpener::TicketButton, AfterCancel::ButtonClickedAgain, true},
        PrintAfterCancel{"TheCommandButtonClickedAgain", DialogOpener::TicketButton, AfterCancel::ButtonClickedAgain,
                         true, NextPage::Stays, "?command"},
        PrintAfterCancel{"ThePageCommandingByItself", DialogOpener::TicketButton, AfterCancel::PageAsksByItself,
                         false, NextPage::Stays, "?command"},
        PrintAfterCancel{"ThePageAskingByItself", DialogOpener::TicketButton, AfterCancel::PageAsksByItself, false},
        PrintAfterCancel{"ThePageAskingAfterTheUsersOwnDialog", DialogOpener::PrintCommand,
                         AfterCancel::PageAsksByItself, true},
        PrintAfterCancel{"ThePageAskingAfterABareShift", DialogOpener::TicketButton,
                         AfterCancel::ShiftPressedThenPageAsks, false},
        PrintAfterCancel{"ThePageAskingAfterTheUsersReload", DialogOpener::TicketButton,
                         AfterCancel::UserReloadsThenPageAsks, true},
        PrintAfterCancel{"AnotherPageOfTheSiteAsking", DialogOpener::TicketButton,
                         AfterCancel::PageMovesTheTabThenAsks, false, NextPage::SameSite},
        PrintAfterCancel{"AnotherAddressAsking", DialogOpener::TicketButton, AfterCancel::PageMovesTheTabThenAsks,
                         false, NextPage::AnotherAddress},
        PrintAfterCancel{"TheSameNameWithTheRootsDotAsking", DialogOpener::TicketButton,
                         AfterCancel::PageMovesTheTabThenAsks, false, NextPage::SameNameWithRootDot}),
    [](const auto& info) { return info.param.name; });

// The page sends the tab to another site while a dialog is open: the dialog
// the page opened goes with its document (it would stand in the next site's
// name); the one the user opened stays for the page now shown.
class PrintingTicketsAway : public TicketPrinting, public ::testing::WithParamInterface<DialogOpener> {};

TEST_P(PrintingTicketsAway, ThePagesDialogClosesWhenThePageLeaves) {
  other_site_.set_answer("/ticket", {.body = titled_page("Other site"), .headers = {{"Cache-Control", "no-store"}}});
  ASSERT_TRUE(open_ticket_dialog(GetParam()));
  ask(server_, "/ticket", other_site_.url("/ticket"));
  ASSERT_TRUE(wait_for_window_title("Other site \u2014 Velmorin", 30s)) << window_title();
  if (GetParam() == DialogOpener::TicketButton) {
    EXPECT_TRUE(wait_until([&] { return print_dialogs(screen_.display()).empty(); }, 10s))
        << "the page's dialog stayed for the other site";
  } else {
    EXPECT_TRUE(wait_until(
        [&] {
          const auto dialogs = print_dialogs(screen_.display());
          return dialogs.size() == 1 && dialogs[0].name == print_dialog_title_for(other_site_);
        },
        10s))
        << "the user's dialog did not stay, named for the page shown";
  }
}

INSTANTIATE_TEST_SUITE_P(EveryOpener, PrintingTicketsAway,
                         ::testing::Values(DialogOpener::TicketButton, DialogOpener::PrintCommand),
                         [](const auto& info) {
                           return info.param == DialogOpener::TicketButton ? "TicketButton" : "PrintCommand";
                         });

// A page with a field across its top (it reports what it holds at Return)
// and, below it, a frame of another site that asks to be printed (FRAME).
// With the query "?leave", a click into the field has a hidden frame of the
// page's own site, which shares the click's activation, ask to print and go
// at once: its word is left with no print to go with it. With "?print", the
// click has the page print.
constexpr char kFieldOverPrintingFramePage[] = R"(<!doctype html><html><head><title>Field page</title>
<style>body{margin:0} input{display:block;box-sizing:border-box;width:100%;height:300px;font-size:32px}
iframe{display:block;border:0;width:100%;height:300px}</style></head><body>
<input aria-label="field"><iframe src="FRAME"></iframe><iframe id="helper" style="display:none"></iframe><script>
var field = document.querySelector('input');
var helper = document.getElementById('helper');
field.addEventListener('mousedown', function () {
  if (location.search === '?leave' && helper) {
    helper.contentWindow.print();
    helper.remove();
    helper = null;
  }
  if (location.search === '?print') print();
  new Image().src = '/field-clicked?' + Date.now();
});
field.addEventListener('keydown', function (e) {
  if (e.key === 'Enter') new Image().src = '/typed?' + encodeURIComponent(field.value);
});
</script></body></html>)";
// A frame of another site that asks to be printed every 150 ms, each time
// in the ways of the row (ASKS), and says so.
constexpr char kPrintingFrame[] = R"(<!doctype html><html><body>printing frame<script>
setInterval(function () { ASKS; new Image().src = '/frame-asked?' + Date.now() + Math.random(); }, 150);
</script></body></html>)";

struct FramePrintCall {
  std::string name;
  std::string asks;             // the frame's script for one round of asking
  bool page_word_left = false;  // the page's "?leave"
  friend void PrintTo(const FramePrintCall& row, std::ostream* out) { *out << row.name; }
};

class FramePrinting : public TicketPrinting, public ::testing::WithParamInterface<FramePrintCall> {};

// After a cancel, the user's click into the page's own field is no act of
// another site's frame: its print opens nothing, however it asks and whatever
// word of the page's own is left without a print, and what the user types
// goes into the field.
TEST_P(FramePrinting, AnotherSitesFrameGetsNoDialogFromAClickIntoThePage) {
  std::string frame = kPrintingFrame;
  frame.replace(frame.find("ASKS"), 4, GetParam().asks);
  other_site_.set_answer("/frame", {.body = frame, .headers = {{"Cache-Control", "no-store"}}});
  std::string page = kFieldOverPrintingFramePage;
  page.replace(page.find("FRAME"), 5, other_site_.url("/frame"));
  serve_page("/field", page);
  start_browser("", {server_.url(GetParam().page_word_left ? "/field?leave" : "/field")});
  const auto dialog = dialog_over_window("Field page \u2014 Velmorin", 1, print_dialog_title_for(server_));
  ASSERT_TRUE(dialog);
  ASSERT_NO_FATAL_FAILURE(cancel(*dialog));
  const auto frame_asked = [&] { return hits_on(other_site_, "/frame-asked"); };
  ASSERT_FALSE(dialogs_over(0, frame_asked, 5)) << "the frame's print() opened the dialog again";

  click_in_window(kWindowWidth / 2, kChromeHeight + 150);
  ASSERT_TRUE(wait_until([&] { return hits("/field-clicked") >= 1; }, 30s)) << "the click missed the field";
  EXPECT_FALSE(dialogs_over(0, frame_asked, 5)) << "the click into the page let the frame's print() through";
  ASSERT_EQ(run_xdotool(screen_.name(), {"type", "--delay", "15", "hello"}), 0);
  press("Return");
  EXPECT_TRUE(wait_for_requests("/typed?hello", 1)) << "the field did not get what the user typed";
  EXPECT_TRUE(print_dialogs(screen_.display()).empty()) << "the frame's print() opened a dialog";
}

INSTANTIATE_TEST_SUITE_P(
    EveryCall, FramePrinting,
    ::testing::Values(
        FramePrintCall{"Print", "print()"},
        FramePrintCall{"PrintAndExecCommand", "print(); document.execCommand('print')"},
        FramePrintCall{"PrintAndExecCommandAfterAWordOfThePagesLeft", "print(); document.execCommand('print')", true},
        FramePrintCall{"ExecCommandAfterAWordOfThePagesLeft", "document.execCommand('print')", true}),
    [](const auto& info) { return info.param.name; });

// A frame of another site that asks to be printed over and over, holding
// its page process a while after each ask.
constexpr char kFloodingFrame[] = R"(<!doctype html><html><body>flooding frame<script>
setInterval(function () {
  print();
  new Image().src = '/frame-asked?' + Date.now() + Math.random();
  for (var until = Date.now() + 20; Date.now() < until;) {}
}, 0);
</script></body></html>)";

// After a cancel, the user's click has the page print while another site's
// frame asks again and again: the frame's asks take nothing from the page's,
// and the dialog opens.
TEST_F(TicketPrinting, ThePagesPrintWithTheUsersClickOpensWhileAnotherSitesFrameFloods) {
  other_site_.set_answer("/frame", {.body = kFloodingFrame, .headers = {{"Cache-Control", "no-store"}}});
  std::string page = kFieldOverPrintingFramePage;
  page.replace(page.find("FRAME"), 5, other_site_.url("/frame"));
  serve_page("/field", page);
  start_browser("", {server_.url("/field?print")});
  auto dialog = dialog_over_window("Field page \u2014 Velmorin", 1, print_dialog_title_for(server_));
  ASSERT_TRUE(dialog);
  // A few rounds: in each the frame's asks may fall between the page's word
  // and its print.
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_NO_FATAL_FAILURE(cancel(*dialog));
    const auto frame_asked = [&] { return hits_on(other_site_, "/frame-asked"); };
    ASSERT_FALSE(dialogs_over(0, frame_asked, 20)) << "the frame's print() opened the dialog again";

    click_in_window(kWindowWidth / 2, kChromeHeight + 150);
    ASSERT_TRUE(wait_until([&] { return hits("/field-clicked") >= round; }, 30s))
        << "the click missed the field";
    // Well before the pause ends, which would let the frame's print() open it.
    ASSERT_TRUE(wait_until([&] { return print_dialogs(screen_.display()).size() == 1; }, 30s))
        << "the page's print() with the user's click opened no dialog";
    dialog = dialog_over_window("Field page \u2014 Velmorin", 1, print_dialog_title_for(server_));
    ASSERT_TRUE(dialog);
  }
}

// The page asks to be printed while Ctrl+L has given the address bar the
// keys: no dialog comes to take them, and the address typed goes out whole.
TEST_F(TicketPrinting, APageAskingWhileTheAddressBarHasTheKeysOpensNoDialog) {
  serve_page("/typed", titled_page("Typed page"));
  ASSERT_NO_FATAL_FAILURE(open_browser("", {server_.url("/ticket")}, "Ticket \u2014 Velmorin"));
  click_into_page();
  press("ctrl+l");
  ASSERT_NO_FATAL_FAILURE(wait_for_address_focus(1));
  const std::string address = server_.url("/typed?" + std::string(40, 'x'));
  const std::size_t half = address.size() / 2;
  ASSERT_EQ(run_xdotool(screen_.name(), {"type", "--delay", "15", address.substr(0, half)}), 0);
  ask(server_, "/ticket", "print");
  EXPECT_FALSE(dialogs_over(0, "/asked", 10)) << "the page's print() opened a dialog over the address bar";
  ASSERT_EQ(run_xdotool(screen_.name(), {"type", "--delay", "15", address.substr(half)}), 0);
  press("Return");
  EXPECT_TRUE(wait_for_requests("/typed?" + std::string(40, 'x'), 1))
      << "the address typed did not go out whole";
  EXPECT_TRUE(print_dialogs(screen_.display()).empty()) << "the page's print() opened a dialog";
}

// The user cancels the page's dialog, then prints the page to a file from
// the Print command's: that starts the tab over, and the page asking next
// gets its dialog.
TEST_F(TicketPrinting, PrintingFromTheUsersDialogEndsThePagesPause) {
  // The file printer writes into the browser's working folder: the profile's
  // home, which the test removes.
  const std::filesystem::path test_folder = std::filesystem::current_path();
  std::filesystem::current_path(home_.path());
  const std::unique_ptr<void, std::function<void(void*)>> back_home(
      this, [&](void*) { std::filesystem::current_path(test_folder); });
  const auto dialog = open_ticket_dialog(DialogOpener::TicketButton);
  ASSERT_TRUE(dialog);
  ASSERT_NO_FATAL_FAILURE(cancel(*dialog));
  // The window gets the keys from a click on its tab: a press into the page
  // would end the pause itself.
  ASSERT_NO_FATAL_FAILURE(click(".tab.active", 1));
  press("ctrl+p");
  const auto users = dialog_over_window("Ticket \u2014 Velmorin", 1, print_dialog_title_for(server_));
  ASSERT_TRUE(users) << "the Print command opened no dialog";
  // The pointer over the dialog, which takes the keys; its printer list has
  // them: its one printer, the file, chosen, and then its Print button
  // (Alt+P), which does nothing until the printer is ready.
  ASSERT_EQ(
      run_xdotool(screen_.name(), {"mousemove", "--sync", std::to_string(window_.x + 300 + users->width / 2),
                                   std::to_string(window_.y + 400 + users->height / 2)}),
      0);
  press("Down");
  press("space");
  ASSERT_TRUE(wait_until(
      [&] {
        press("alt+p");
        return wait_until([&] { return print_dialogs(screen_.display()).empty(); }, 2s);
      },
      60s))
      << "the user's dialog did not print";
  ASSERT_TRUE(wait_until([&] { return !printed_files().empty(); }, 60s)) << "nothing was printed to a file";
  ASSERT_NO_FATAL_FAILURE(window_takes_the_keys());
  ask(server_, "/ticket", "print");
  EXPECT_TRUE(wait_until([&] { return print_dialogs(screen_.display()).size() == 1; }, 30s))
      << "the page's print() after the user printed opened no dialog";
}

// A shop's page: a "Print receipt" link with a target across its top and a
// "Print label" button below it whose click opens the label by window.open.
constexpr char kShopPage[] = R"html(<!doctype html><html><head><title>Shop</title></head>
<body style="margin:0;height:100vh">
<a target=_blank href="/receipt" style="position:absolute;left:0;top:0;width:100%;height:160px">Print receipt</a>
<button onclick="window.open('/label')"
    style="position:absolute;left:0;top:200px;width:100%;height:160px">Print label</button>
</body></html>)html";

// A page that asks to be printed `delay_ms` after its load, or, with a
// negative one, again and again while its tab is not shown; it says when.
std::string printing_on_load_page(const std::string& title, int delay_ms) {
  const std::string ask = "print(); new Image().src = '/asked?' + Date.now() + Math.random();";
  const std::string script = delay_ms >= 0
                                 ? "addEventListener('load', function () { setTimeout(function () { " + ask +
                                       " }, " + std::to_string(delay_ms) + "); });"
                                 : "setInterval(function () { if (document.hidden) { " + ask + " } }, 100);";
  return "<!doctype html><html><head><title>" + title + "</title></head><body>" + title + "<script>" +
         script + "</script></body></html>";
}

struct NewTabPrint {
  std::string name;
  bool by_window_open;  // the label's button, else the receipt's link
  int delay_ms;         // negative: asks while hidden
  bool back_to_shop;    // the user goes back to the shop's tab
  bool dialog_opens;
  friend void PrintTo(const NewTabPrint& row, std::ostream* out) { *out << row.name; }
};

class NewTabPrinting : public PagePrinting, public ::testing::WithParamInterface<NewTabPrint> {};

// A page in a tab the user's click opened prints on load, as typed into the
// bar it would: its tab is shown, in the window that has the keyboard. Once
// the user is back on the shop's tab, it asks in vain.
TEST_P(NewTabPrinting, APagePrintingOnLoadInATabTheUserOpened) {
  const NewTabPrint& row = GetParam();
  const std::string title = row.by_window_open ? "Label" : "Receipt";
  serve_page("/shop", kShopPage);
  serve_page(row.by_window_open ? "/label" : "/receipt", printing_on_load_page(title, row.delay_ms));
  ASSERT_NO_FATAL_FAILURE(open_browser("", {server_.url("/shop")}, "Shop \u2014 Velmorin"));
  click_in_window(kWindowWidth / 2, kChromeHeight + (row.by_window_open ? 280 : 80));
  ASSERT_TRUE(wait_for_window_title(title + " \u2014 Velmorin", 30s))
      << "no new tab in front: " << window_title();
  if (row.back_to_shop) {
    ASSERT_NO_FATAL_FAILURE(click(".tab:not(.active)", 2));
    ASSERT_TRUE(wait_for_window_title("Shop \u2014 Velmorin", 30s)) << window_title();
  }
  if (row.dialog_opens) {
    EXPECT_TRUE(settled_top_level(screen_.display(), print_dialog_title_for(server_), 60s))
        << "the page's print() opened no dialog; it asked " << hits("/asked") << " times";
  } else {
    EXPECT_FALSE(dialogs_over(0, "/asked", 10)) << "the page's print() opened a dialog over the shop";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, NewTabPrinting,
    ::testing::Values(NewTabPrint{"TheReceiptsLinkPrintingAfterASecondsPart", false, 600, false, true},
                      NewTabPrint{"TheReceiptsLinkPrintingAfterThreeSeconds", false, 3000, false, true},
                      NewTabPrint{"TheLabelsWindowOpenPrintingOnLoad", true, 0, false, true},
                      NewTabPrint{"TheReceiptHiddenBehindTheShop", false, -1, true, false}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace velmorin::e2e
