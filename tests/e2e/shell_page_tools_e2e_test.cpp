// The tools a person uses on a page, on the real browser with real key
// presses: find in page and its count in the chrome, zooming with the
// keyboard, the address bar completing a bookmarked address, and a site's
// request for the location asked about once and then answered from memory.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// Before the display headers, whose X11 macros (Status) would rename their types.
#include "profile/site_permissions.h"
#include "storage/storage.h"
// The display headers.
#include "browser_in_use.h"

namespace velmorin::e2e {
namespace {

using namespace std::chrono_literals;

constexpr int kChromeHeight = 84;  // where the page starts, with the find bar closed
constexpr int kFindBarHeight = 44;

// The first and last columns of a rectangle of the screen that hold ink:
// a pixel further than `tolerance` (sum over the channels) from `background`.
struct InkColumns {
  int first = 0;
  int last = -1;
  int width() const { return last - first + 1; }
};
std::optional<InkColumns> ink_columns(const Screenshot& shot, int x, int y, int width, int height,
                                      std::uint32_t background, int tolerance) {
  std::optional<InkColumns> ink;
  for (int column = x; column < x + width; ++column) {
    for (int row = y; row < y + height; ++row) {
      const std::uint32_t pixel = shot.pixel(column, row);
      int distance = 0;
      for (int shift : {0, 8, 16})
        distance += std::abs(static_cast<int>((pixel >> shift) & 0xff) -
                             static_cast<int>((background >> shift) & 0xff));
      if (distance <= tolerance) continue;
      if (!ink) ink = InkColumns{column, column};
      ink->last = column;
      break;
    }
  }
  return ink;
}

class PageTools : public BrowserInUse {
 protected:
  void press(const std::string& keys) {
    ASSERT_EQ(run_xdotool(screen_.name(), {"key", "--clearmodifiers", keys}), 0) << keys;
  }
  void type(const std::string& text) {
    ASSERT_EQ(run_xdotool(screen_.name(), {"type", "--delay", "15", text}), 0) << text;
  }
  // A real click into the web page under the chrome, which gives it the keyboard.
  void click_into_page() {
    ASSERT_EQ(
        run_xdotool(screen_.name(), {"mousemove", "--sync", std::to_string(window_.x + kWindowWidth / 2),
                                     std::to_string(window_.y + 400), "click", "1"}),
        0);
  }
  void click_at(int x, int y) {
    ASSERT_EQ(run_xdotool(screen_.name(),
                          {"mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"}),
              0);
  }
  void quit_with_close_button() {
    click("#btn-close", 1);
    ASSERT_TRUE(wait_until([&] { return !browser_->running(); }, 30s)) << "the browser did not quit";
    EXPECT_EQ(browser_->exit_status(), 0);
  }
  // A top-level window of the browser's other than its main window, by title.
  std::optional<TopLevel> dialog_titled(const std::string& title) {
    for (const TopLevel& top : top_levels(screen_.display()))
      if (top.name == title && top.id != window_.id) return top;
    return std::nullopt;
  }
};

// Ctrl+F typed in the page opens the find bar; the engine counts the page's
// matches and the chrome shows the count. The count's text is known by its
// width: the chrome page laid out with each candidate text gives them.
TEST_F(PageTools, FindTypedInThePageCountsItsMatchesInTheChrome) {
  std::string body;
  for (int i = 0; i < 60; ++i) body += "<p>Velvet number " + std::to_string(i) + " is velvet-soft.</p>";
  // Hidden text is not a match; a page's own claim of a count is not shown.
  serve_page("/find",
             "<!doctype html><title>Find page</title><body>" + body +
                 "<div style=\"display:none\">velvet velvet velvet</div><script>"
                 "setInterval(function(){try{window.ipc.postMessage('find-count:3')}catch(e){}},100);"
                 "</script></body>");
  // Each "velvet" is found once, also the capitalised ones: 120 matches.
  const auto count_box = [](const std::string& count_call) {
    return chrome_layout().box(
        "#find-count", 1,
        "__showFind(true);document.getElementById('find').value='velvet';__findCount(" + count_call + ");");
  };
  const auto expected = count_box("120");
  ASSERT_TRUE(expected);
  for (const char* wrong : {"0", "1", "3", "12", "1200"}) {
    const auto other = count_box(wrong);
    ASSERT_TRUE(other);
    ASSERT_GT(std::abs(other->width - expected->width), 4) << "the count " << wrong << " reads as wide";
  }
  // The layout's page is shared by the tests: the find bar closes again.
  ASSERT_TRUE(chrome_layout().box("#url", 1, "__showFind(false);"));

  ASSERT_NO_FATAL_FAILURE(open_browser("", {server_.url("/find")}, "Find page \u2014 Velmorin"));
  click_into_page();
  press("ctrl+f");
  type("velvet");

  // The count's ink: the text ends where the expected one ends (the count
  // sits at the field's right end) and is measured from well left of it,
  // far right of the typed query.
  const int left = window_.x + expected->x - 40, top = window_.y + expected->y;
  const int width = expected->width + 40 + 2, height = expected->height;
  std::optional<InkColumns> ink;
  const bool shown = wait_until(
      [&] {
        const Screenshot shot = take_screenshot(screen_.display());
        const std::uint32_t field = shot.pixel(left, top);
        ink = ink_columns(shot, left, top, width, height, field, 60);
        return ink && std::abs(ink->width() - expected->width) <= 3;
      },
      30s);
  EXPECT_TRUE(shown) << "the find bar shows no count of 120 matches (ink "
                     << (ink ? std::to_string(ink->width()) : std::string("none"))
                     << " px wide, expected about " << expected->width << ")";
  EXPECT_EQ(window_title(), "Find page \u2014 Velmorin");
}

// Ctrl+plus and Ctrl+minus typed in the page zoom it in the engine's steps:
// a box of 200 CSS pixels is drawn 220 and then 180 pixels wide.
TEST_F(PageTools, CtrlPlusAndMinusZoomThePage) {
  serve_page("/zoom",
             "<!doctype html><title>Zoom page</title><body style=\"margin:0;background:#fff\">"
             "<div style=\"position:absolute;left:0;top:0;width:200px;height:100px;background:#000\"></div>"
             "</body>");
  ASSERT_NO_FATAL_FAILURE(open_browser("", {server_.url("/zoom")}, "Zoom page \u2014 Velmorin"));
  // The width of the black run along a row through the box.
  const auto box_width = [&] {
    const Screenshot shot = take_screenshot(screen_.display());
    const int row = window_.y + kChromeHeight + 40;
    int width = 0;
    while (width < kWindowWidth && shot.share_near(window_.x + width, row, 1, 1, 0x000000, 40) == 1.0)
      ++width;
    return width;
  };
  ASSERT_TRUE(wait_until([&] { return box_width() == 200; }, 30s)) << box_width();

  click_into_page();
  press("ctrl+plus");
  EXPECT_TRUE(wait_until([&] { return std::abs(box_width() - 220) <= 1; }, 30s))
      << "Ctrl+plus did not zoom to 110%: " << box_width();
  press("ctrl+minus");
  press("ctrl+minus");
  EXPECT_TRUE(wait_until([&] { return std::abs(box_width() - 180) <= 1; }, 30s))
      << "Ctrl+minus did not zoom to 90%: " << box_width();
  press("ctrl+0");
  EXPECT_TRUE(wait_until([&] { return box_width() == 200; }, 30s)) << "Ctrl+0 did not reset: " << box_width();
}

// The first letters of a bookmarked address, typed into the address bar,
// complete to the whole address; Enter goes there.
TEST_F(PageTools, TypingTheStartOfABookmarkedAddressCompletesIt) {
  const std::string path = "/bookmarked/pages/are/completed/from/the/store";
  serve_page(path, titled_page("Bookmarked page"));
  serve_page("/first", titled_page("First page"));
  {
    const auto folder = home_.path() / "Velmorin";
    std::filesystem::create_directories(folder);
    auto storage = open_storage(folder / "velmorin.db");
    ASSERT_TRUE(storage) << storage.error().display();
    ASSERT_TRUE(add_bookmark(*storage, server_.url(path), "Bookmarked page"));
  }
  ASSERT_NO_FATAL_FAILURE(open_browser("", {server_.url("/first")}, "First page \u2014 Velmorin"));
  const auto field = chrome_layout().box("#url", 1);
  ASSERT_TRUE(field);

  // "127.0.0.1:<port>/bo": its own text ends far left of where the completed
  // address reaches.
  const std::string typed = server_.url("/bo").substr(std::string("http://").size());
  click("#url", 1);
  press("ctrl+a");
  type(typed);
  const int far_left = window_.x + field->x + 300, top = window_.y + field->y + 4;
  const bool completed = wait_until(
      [&] {
        const Screenshot shot = take_screenshot(screen_.display());
        const std::uint32_t background = shot.pixel(window_.x + field->x + field->width - 4, top);
        return ink_columns(shot, far_left, top, field->width - 300 - 8, field->height - 8, background, 60)
            .has_value();
      },
      30s);
  ASSERT_TRUE(completed) << "the address bar did not complete " << typed;
  press("Return");
  EXPECT_TRUE(wait_for_window_title("Bookmarked page \u2014 Velmorin")) << window_title();
  EXPECT_EQ(server_.request_count(path), 1);
  EXPECT_EQ(server_.request_count("/bo"), 0);
}

// A site asks for the location: the user is asked once; the answer holds for
// the site's later requests, also from a frame of another site inside it,
// and is remembered in the profile under the page's own site.
TEST_F(PageTools, ALocationRequestIsAskedOnceAndTheAnswerIsRemembered) {
  const std::string ask_script =
      "<script>navigator.geolocation.getCurrentPosition(function(){fetch(R+'allowed')},"
      "function(e){fetch(R+'code'+e.code)});</script>";
  serve_page(
      "/geo",
      "<!doctype html><title>Where page</title><body style=\"height:100vh\">Where<script>var R='/geo-result?"
      "top-';document.addEventListener('click',function(){var f=document.createElement('iframe');"
      "f.allow='geolocation';f.src=" +
          std::string("'") + server_.url("/geo-frame", "localhost") +
          "';document.body.appendChild(f);});</script>" + ask_script + "</body>");
  serve_page("/geo-frame", "<!doctype html><body><script>var R='" + server_.url("/geo-result?frame-") +
                               "';</script>" + ask_script + "</body>");
  server_.set_answer("/geo-result", {.body = "", .headers = {{"Access-Control-Allow-Origin", "*"}}});
  const auto results = [&] {
    std::vector<std::string> found;
    for (const std::string& target : server_.requests())
      if (target.starts_with("/geo-result?")) found.push_back(target.substr(12));
    return found;
  };

  // The page asks as it loads: the question comes before the window has its
  // title, which waits behind it with everything else of the shell.
  start_browser("", {server_.url("/geo")});
  std::optional<TopLevel> dialog;
  ASSERT_TRUE((dialog = settled_top_level(screen_.display(), "Allow this site?", 60s, window_.id)))
      << "no question was asked";
  EXPECT_TRUE(results().empty()) << "the page had its answer before the user gave one";
  // Yes is the right one of the two buttons along the question's bottom edge.
  click_at(dialog->x + dialog->width * 3 / 4, dialog->y + dialog->height - 16);
  ASSERT_TRUE(wait_until([&] { return !results().empty(); }, 30s)) << "the page got no answer";
  ASSERT_TRUE(wait_until([&] { return !dialog_titled("Allow this site?"); }, 10s)) << "the question stayed";
  ASSERT_TRUE(wait_for_window_title("Where page \u2014 Velmorin")) << window_title();
  ASSERT_TRUE(wait_for_address_field(1)) << "the chrome page is not drawn";
  const std::string first = results().front();
  EXPECT_NE(first, "top-code1") << "the page was denied after the user said yes";

  // The frame of another site asks on the page's behalf: the page's answer
  // holds, without a second question.
  click_into_page();
  ASSERT_TRUE(wait_until([&] { return results().size() >= 2 || dialog_titled("Allow this site?"); }, 30s))
      << "the frame got no answer";
  EXPECT_FALSE(dialog_titled("Allow this site?")) << "the user was asked a second time";
  ASSERT_EQ(results().size(), 2u);
  EXPECT_EQ(results()[1], "frame-" + first.substr(4));

  // The page loaded anew asks again: the engine kept nothing, the shell's
  // memory answers.
  press("F5");
  ASSERT_TRUE(wait_until([&] { return results().size() >= 3 || dialog_titled("Allow this site?"); }, 30s))
      << "the reloaded page got no answer";
  EXPECT_FALSE(dialog_titled("Allow this site?")) << "the user was asked again after a reload";
  ASSERT_EQ(results().size(), 3u);
  EXPECT_EQ(results()[2], first);

  ASSERT_NO_FATAL_FAILURE(quit_with_close_button());
  std::ifstream file(home_.path() / "Velmorin" / "site-permissions.json");
  std::stringstream text;
  text << file.rdbuf();
  const auto store = deserialize_site_permissions(text.str());
  ASSERT_TRUE(store) << text.str();
  EXPECT_EQ(store->answers,
            (std::vector<PermissionAnswer>{
                {"http://127.0.0.1:" + std::to_string(server_.port()), PermissionKind::Location, true}}));
}

}  // namespace
}  // namespace velmorin::e2e
