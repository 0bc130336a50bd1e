// The real backend end to end, under a virtual display: a frameless window
// with a chrome webview over a content webview, pages served by our own
// loopback server, real clicks through the X test extension.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gtk/gtk_platform.h"
#include "suite_platform.h"
#include "test_support/loopback_http_server.h"
#include "test_support/temp_dir.h"
#include "virtual_display.h"

namespace velmorin {
namespace {

using namespace std::chrono_literals;

constexpr auto kWait = 45s;  // a first page on a loaded machine takes long to come
// Content views begin at this y and take the rest of the window, 840 - 84 = 756 pixels. The click
// and screenshot code adds it to the window's origin to reach the page.
constexpr double kChromeHeight = 84;

// Binary mode leaves the bytes as they are on disk. A file that cannot be opened reads as an empty
// string, so a caller's comparison fails instead of throwing.
std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

// Runs a program without a shell; true when it exits with status 0.
bool run_program(const std::vector<std::string>& arguments) {
  // The pointers lead into the strings of `arguments`, which must stay unchanged until the program
  // has ended. GLib wants a `char**` closed by a null pointer, hence the cast and the extra entry.
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  int status = -1;
  GError* error = nullptr;
  // The search flag finds bare names such as xdotool on PATH. The call blocks this thread until
  // the program exits, so the GTK loop does not turn meanwhile.
  const bool started = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                                    nullptr, nullptr, &status, &error);
  // A program that could not be run fails the test here with its name. One that ran and exited
  // with another status only gives false, which a caller may use to try again.
  if (error) {
    ADD_FAILURE() << arguments.front() << ": " << error->message;
    g_error_free(error);
  }
  // `status` means something only if the program started, so `started` is tested first. It is a
  // raw wait status, which GLib's check turns into success or failure.
  return started && g_spawn_check_wait_status(status, nullptr);
}

// What a page sent, in arrival order.
struct Inbox {
  // The webview handlers append here while the loop runs. A message's index also serves as a point
  // in time, which the navigation test compares with its load events.
  std::vector<WebMessage> messages;
  std::optional<WebMessage> find(const std::string& prefix) const {
    for (const auto& message : messages) {
      // True when the body starts with the prefix. The oldest match wins, so a test that waits for
      // the same prefix twice has to empty the inbox in between. A copy is returned, which later
      // arrivals cannot invalidate.
      if (message.body.rfind(prefix, 0) == 0) return message;
    }
    return std::nullopt;
  }
};

// The platform, engine, server and downloads folder are made once and shared by the tests of the
// suite, while each test gets its own window. What a test changes on the shared engine or loop is
// therefore seen by the tests after it.
class PlatformEndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The folder has to exist before the engine, whose options carry its path.
    downloads_ = new TempDir;
    WebEngineOptions options;
    options.download_dir = downloads_->path().string();
    ASSERT_TRUE(start_suite_platform(display_, platform_, engine_, options));
    server_ = new LoopbackHttpServer;
    add_answers(*server_);
  }
  static void TearDownTestSuite() {
    // The engine goes before the server it loads from and the folder it downloads into. This frees
    // the suite's own shared_ptr, so it drops one reference to the engine.
    delete engine_;
    delete server_;
    delete downloads_;
    // The platform and its display stay: GTK cannot be shut down and started
    // again in one process. The display ends with the process.
  }

  // Builds an answer with the default content type. A `delay` keeps a page on its way for a known
  // time, as /slow.html needs.
  static LoopbackHttpServer::Answer page(std::string body, std::chrono::milliseconds delay = 0ms) {
    LoopbackHttpServer::Answer answer;
    answer.body = std::move(body);
    answer.delay = delay;
    return answer;
  }
  static LoopbackHttpServer::Answer file(std::string content_type, std::string body) {
    LoopbackHttpServer::Answer answer;
    answer.content_type = std::move(content_type);
    answer.body = std::move(body);
    return answer;
  }

  static void add_answers(LoopbackHttpServer& server) {
    // The same server under another host name. Pages opened at its default address therefore see
    // anything from here as another host's, with no second server needed.
    const std::string frame_url = server.url("/frame.html", "localhost");
    server.set_answer("/chrome.html", page("<!doctype html><html><body style='margin:0;background:#202840'>"
                                           "<script>ipc.postMessage('ready')</script>chrome</body></html>"));
    // The head scripts post three facts about what the page can see: the init marker, the type of
    // the raw message handler, and the type of the shell's marker. The link covers 40..340 by
    // 40..160 of the view, so its centre is 190, 100. The frame sits below it and does not cover
    // it.
    server.set_answer(
        "/content.html",
        page("<!doctype html><html><head><title>Content</title><script>"
             "ipc.postMessage('order:' + (window.__initMarker || 'none'));"
             "ipc.postMessage('forge:' + typeof (window.webkit && window.webkit.messageHandlers &&"
             " window.webkit.messageHandlers.ipc));"
             "ipc.postMessage('shell-visible:' + typeof window.__shellMarker);"
             "</script></head><body style='margin:0;background:#3a7bd5'>"
             "<a id='pop' href='/popup-target' target='_blank' style='display:block;position:absolute;"
             "left:40px;top:40px;width:300px;height:120px;background:#d53a3a'>open</a>"
             "<iframe style='position:absolute;top:300px' src='" +
             frame_url + "'></iframe></body></html>"));
    server.set_answer("/frame.html", page("<script>ipc.postMessage('frame-hello')</script>"));
    server.set_answer("/popup-target", page("popup"));
    // The timer calls window.open from no click or key press, so the request it makes has no user
    // gesture behind it.
    server.set_answer("/auto-open.html",
                      page("<script>setTimeout(function(){window.open('/no-gesture')},0)</script>auto"));
    // The first image comes from the page's own host and the second from localhost. Each posts a
    // message whether it loads or fails, so a test can wait for the outcome without knowing it
    // beforehand.
    server.set_answer(
        "/tracker-page.html",
        page("<img src='/first.gif' onload=\"ipc.postMessage('first-loaded')\" "
             "onerror=\"ipc.postMessage('first-failed')\">"
             "<img src='" +
             server.url("/track.gif?x", "localhost") +
             "' "
             "onload=\"ipc.postMessage('tracker-loaded')\" onerror=\"ipc.postMessage('tracker-failed')\">"));
    // The length is given because the bytes include zeros; without it the string would end at the
    // first one.
    const std::string gif(
        "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00\x00,"
        "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
        43);
    // Both addresses serve the same bytes, so a difference in how the two images fare comes from
    // the address and not from the picture.
    server.set_answer("/first.gif", file("image/gif", gif));
    server.set_answer("/track.gif", file("image/gif", gif));
    auto download = file("application/octet-stream", "velmorin download body");
    // The attachment header makes the engine download the answer instead of showing it, and
    // supplies the name the download test expects on disk.
    download.headers = {{"Content-Disposition", "attachment; filename=\"report.bin\""}};
    server.set_answer("/download.bin", download);
    server.set_answer("/chatty.html",
                      page("<script>var n=0;setInterval(function(){ipc.postMessage('tick:'+(n++))},2)"
                           "</script>chatty"));
    server.set_answer("/slow.html", page("<script>ipc.postMessage('slow-loaded')</script>slow", 400ms));
    server.set_answer("/printable.html", page("<h1>Printed page</h1><p>Some text to print.</p>"));
  }

  // Only a title is set, so the window has the default size. The test of how questions end calls
  // this again after it has destroyed the window.
  void SetUp() override {
    WindowOptions options;
    options.title = "Velmorin";
    auto made = platform_->create_window(options);
    ASSERT_TRUE(made) << made.error().message;
    window_ = std::move(*made);
  }

  // The views go before the window that holds them. They also have to go while the inboxes exist:
  // the inboxes are declared last and would be destroyed first, and the handlers write into them.
  void TearDown() override {
    content_.reset();
    chrome_.reset();
    window_.reset();
  }

  // A content webview below the chrome strip, reporting into the inboxes.
  void open_content(const std::string& url, std::vector<UserScript> scripts = {},
                    WebViewHandlers extra = {}) {
    WebViewOptions options;
    // The view starts at y 84 and is 756 high, so it ends at the bottom of an 840 high window.
    options.bounds = {0, kChromeHeight, 1280, 840 - kChromeHeight};
    options.url = url;
    options.scripts = std::move(scripts);
    // The caller's handlers are taken over first and the two message handlers set afterwards, so
    // an `on_message` or `on_shell_message` passed in `extra` is replaced. Messages from here
    // always go to the fixture's inboxes.
    WebViewHandlers handlers = std::move(extra);
    handlers.on_message = [this](const WebMessage& m) { content_inbox_.messages.push_back(m); };
    handlers.on_shell_message = [this](const WebMessage& m) { shell_inbox_.messages.push_back(m); };
    auto view = window_->create_webview(**engine_, options, std::move(handlers));
    ASSERT_TRUE(view) << view.error().message;
    // Assigning destroys a content view still held from before.
    content_ = std::move(*view);
  }

  // Messages, load events and script answers are delivered by the loop, so a test has to wait
  // through here; sleeping would hold them back. False means that kWait ran out.
  bool wait_for(const std::function<bool()>& done) { return run_loop_until(*platform_, done, kWait); }

  std::optional<WebMessage> wait_message(const Inbox& inbox, const std::string& prefix) {
    std::optional<WebMessage> found;
    // A message that has already arrived ends the wait at once. The condition stores what it
    // found, so the result of the wait itself is not needed: `found` stays empty on a timeout.
    wait_for([&] { return (found = inbox.find(prefix)).has_value(); });
    return found;
  }

  Result<std::string> evaluate(WebView& view, const std::string& script,
                               ScriptWorld world = ScriptWorld::Page) {
    // Two layers: the optional says whether the callback has run, the Result whether the script
    // succeeded. The callback comes from the loop, so waiting for the optional turns the
    // asynchronous call into a plain one. Values come back as JSON text, so the string Content
    // arrives with its quotes.
    std::optional<Result<std::string>> result;
    view.evaluate_script(script, world, [&](Result<std::string> r) { result = std::move(r); });
    if (!wait_for([&] { return result.has_value(); })) return fail("script did not answer in time");
    return *result;
  }

  // A real click, through the X test extension, on the content page's link
  // with a target; `x` is where it fell in the view.
  void click_popup_link(int& x) {
    // The position is measured in the page, so the test follows the page's layout. For the link at
    // 40, 40 with a size of 300 by 120 the answer is [190,100].
    const auto centre = evaluate(*content_,
                                 "(function(){var r=document.getElementById('pop').getBoundingClientRect();"
                                 "return [Math.round(r.left+r.width/2), Math.round(r.top+r.height/2)];})()");
    ASSERT_TRUE(centre);
    int y = 0;
    // Both numbers have to be read; a null or an error text in place of the pair stops here before
    // a click goes to a wrong place.
    ASSERT_EQ(std::sscanf(centre->c_str(), "[%d,%d]", &x, &y), 2) << *centre;
    const auto outer = window_->outer_rect();
    ASSERT_TRUE(outer);
    // The window has no frame, so its outer origin is also the origin of its content. With the
    // window at 0, 0 the link's centre at 190, 100 in the view is 190, 84 + 100 = 184 on the
    // screen.
    const int screen_x = static_cast<int>(outer->x) + x;
    const int screen_y = static_cast<int>(outer->y + kChromeHeight) + y;
    // A pixel off first: --sync waits for a move, and the pointer may be on
    // the link already.
    ASSERT_TRUE(run_program({"xdotool", "mousemove_relative", "--sync", "1", "1", "mousemove", "--sync",
                             std::to_string(screen_x), std::to_string(screen_y), "click", "1"}));
  }

  static inline Platform* platform_ = nullptr;
  // A pointer to a shared_ptr, so `**engine_` is the engine itself and `(*engine_)->` calls it.
  static inline std::shared_ptr<WebEngine>* engine_ = nullptr;
  static inline LoopbackHttpServer* server_ = nullptr;
  static inline TempDir* downloads_ = nullptr;
  static inline VirtualDisplay* display_ = nullptr;
  std::unique_ptr<Window> window_;
  std::unique_ptr<WebView> chrome_;
  std::unique_ptr<WebView> content_;
  Inbox chrome_inbox_;
  Inbox content_inbox_;
  Inbox shell_inbox_;
};

TEST_F(PlatformEndToEnd, FramelessWindowWithChromeOverContentCarriesMessagesScriptsAndPaint) {
  WebViewOptions chrome_options;
  chrome_options.bounds = {0, 0, 1280, kChromeHeight};
  chrome_options.url = server_->url("/chrome.html");
  WebViewHandlers chrome_handlers;
  chrome_handlers.on_message = [this](const WebMessage& m) { chrome_inbox_.messages.push_back(m); };
  auto chrome = window_->create_webview(**engine_, chrome_options, std::move(chrome_handlers));
  ASSERT_TRUE(chrome);
  chrome_ = std::move(*chrome);
  // Both scripts set a global before the page's own scripts run, one in each world. The page can
  // see only the first, and the checks below rest on that difference.
  open_content(server_->url("/content.html"),
               {UserScript{"window.__initMarker='init';", ScriptWorld::Page, false},
                UserScript{"window.__shellMarker=1;window.ipc.postMessage('shell-hello');",
                           ScriptWorld::Shell, false}});

  // The chrome's message carries the chrome page's own address.
  const auto ready = wait_message(chrome_inbox_, "ready");
  ASSERT_TRUE(ready);
  EXPECT_EQ(ready->frame_url, server_->url("/chrome.html"));
  EXPECT_TRUE(ready->main_frame);

  // The init script ran before the page's first script.
  const auto order = wait_message(content_inbox_, "order:");
  ASSERT_TRUE(order);
  EXPECT_EQ(order->body, "order:init");
  EXPECT_EQ(order->frame_url, server_->url("/content.html"));

  // A message from a frame of another host carries that frame's address.
  const auto frame = wait_message(content_inbox_, "frame-hello");
  ASSERT_TRUE(frame);
  // Only the host differs from the address the page itself would use, so a message stamped with
  // the page's host would fail here.
  EXPECT_EQ(frame->frame_url, server_->url("/frame.html", "localhost"));
  EXPECT_FALSE(frame->main_frame);

  // The page sees neither the shell world's message handler nor its globals,
  // and the shell world's own script reached the shell channel.
  EXPECT_EQ(wait_message(content_inbox_, "forge:")->body, "forge:undefined");
  EXPECT_EQ(wait_message(content_inbox_, "shell-visible:")->body, "shell-visible:undefined");
  const auto shell = wait_message(shell_inbox_, "shell-hello");
  ASSERT_TRUE(shell);
  EXPECT_FALSE(content_inbox_.find("shell-hello")) << "shell messages never arrive as page messages";

  const auto title = evaluate(*content_, "document.title");
  ASSERT_TRUE(title) << title.error().message;
  EXPECT_EQ(*title, "\"Content\"");
  // The counterpart of the check above: the marker does exist in the shell world, so the page's
  // "undefined" shows that the worlds are apart and not that the script never ran.
  const auto shell_value = evaluate(*content_, "window.__shellMarker", ScriptWorld::Shell);
  ASSERT_TRUE(shell_value);
  EXPECT_EQ(*shell_value, "1");

  // The window is frameless and of the asked size.
  const auto outer = window_->outer_rect();
  ASSERT_TRUE(outer) << "the test display is X11";
  // SetUp asks for no size, so this is the default one, and the bounds in these tests are written
  // for it.
  EXPECT_EQ(outer->width, 1280);
  EXPECT_EQ(outer->height, 840);

  // A screenshot of the display: the content area shows the page's colour.
  TempDir shots;
  const auto shot_path = shots.path() / "screen.png";
  bool painted = false;
  int share_percent = 0;
  // Painting can lag behind the page's messages, so a new screenshot is taken on each try until
  // the colour shows. A failed screenshot or an unreadable file counts as not yet painted.
  wait_for([&] {
    if (!run_program({"import", "-window", "root", shot_path.string()})) return false;
    GdkTexture* texture = gdk_texture_new_from_filename(shot_path.c_str(), nullptr);
    if (!texture) return false;
    const int width = gdk_texture_get_width(texture);
    const int height = gdk_texture_get_height(texture);
    // Four bytes a pixel with no padding between rows, which is why the stride below is the width
    // times four.
    std::vector<guchar> pixels(static_cast<std::size_t>(width) * height * 4);
    gdk_texture_download(texture, pixels.data(), static_cast<std::size_t>(width) * 4);
    g_object_unref(texture);
    long matching = 0;
    long total = 0;
    // The bounds are cut to the screenshot as well as to the window, so a window reaching past the
    // display's edge does not read outside the buffer.
    for (int y = static_cast<int>(outer->y + kChromeHeight); y < outer->y + 840 && y < height; ++y) {
      for (int x = static_cast<int>(outer->x); x < outer->x + 1280 && x < width; ++x) {
        const guchar* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];  // B, G, R, A
        ++total;
        if (p[2] == 0x3a && p[1] == 0x7b && p[0] == 0xd5) ++matching;
      }
    }
    // With nothing in range the share is 0 instead of a division by zero. The full area is 1280 x
    // 756 = 967680 pixels, and the link and the frame cover about 8% of it.
    share_percent = total ? static_cast<int>(matching * 100 / total) : 0;
    // Half is far below what a painted page gives, which leaves room for the link, the frame and
    // the text, yet an unpainted area cannot reach it by chance.
    painted = share_percent > 50;
    return painted;
  });
  EXPECT_TRUE(painted) << "only " << share_percent << "% of the content area shows the page";

  // The engine's own snapshot of the view agrees.
  std::optional<Result<WebSnapshot>> snapshot;
  content_->snapshot([&](Result<WebSnapshot> s) { snapshot = std::move(s); });
  ASSERT_TRUE(wait_for([&] { return snapshot.has_value(); }));
  ASSERT_TRUE(*snapshot) << (*snapshot).error().message;
  // The first star opens the optional and the second the Result, both checked just above.
  const auto& image = **snapshot;
  EXPECT_EQ(image.width, 1280);
  EXPECT_EQ(image.height, 840 - kChromeHeight);
  // Offset of the bottom right pixel, far from the link and the frame: row 755 x 1280 + column
  // 1279 = 967679, times 4 bytes = 3870716.
  const std::size_t corner = (static_cast<std::size_t>(image.height - 1) * image.width + image.width - 1) * 4;
  // The snapshot holds red first, where the downloaded texture above holds blue first, so the
  // colour's 3a is at offset 0 here and its d5 at offset 2.
  EXPECT_EQ(image.rgba[corner], 0x3a);
  EXPECT_EQ(image.rgba[corner + 2], 0xd5);
}

TEST_F(PlatformEndToEnd, AViewSharingAPageProcessKeepsItsOwnScriptsAndMessages) {
  WebViewOptions chrome_options;
  chrome_options.bounds = {0, 0, 1280, kChromeHeight};
  chrome_options.html = "<!doctype html><title>chrome</title><script>ipc.postMessage('chrome-page')</script>";
  WebViewHandlers chrome_handlers;
  chrome_handlers.on_message = [this](const WebMessage& m) { chrome_inbox_.messages.push_back(m); };
  auto chrome = window_->create_webview(**engine_, chrome_options, std::move(chrome_handlers));
  ASSERT_TRUE(chrome);
  chrome_ = std::move(*chrome);

  // The panel has inboxes of its own, so a message delivered to the wrong view shows up in the
  // other view's inbox.
  Inbox panel_inbox;
  Inbox panel_shell_inbox;
  WebViewOptions panel_options;
  // The lowest strip of the window: 580 + 260 = 840.
  panel_options.bounds = {0, 580, 1280, 260};
  panel_options.html = "<!doctype html><title>panel</title><script>ipc.postMessage('panel-page')</script>";
  panel_options.scripts = {UserScript{"window.ipc.postMessage('panel-shell');", ScriptWorld::Shell, false}};
  // The chrome view has to exist before this and outlive the panel. It does: the panel is a local
  // of the test, and the chrome view is released in TearDown.
  panel_options.share_process_with = chrome_.get();
  WebViewHandlers panel_handlers;
  panel_handlers.on_message = [&](const WebMessage& m) { panel_inbox.messages.push_back(m); };
  panel_handlers.on_shell_message = [&](const WebMessage& m) { panel_shell_inbox.messages.push_back(m); };
  auto panel = window_->create_webview(**engine_, panel_options, std::move(panel_handlers));
  ASSERT_TRUE(panel);

  // All three messages are awaited before anything is said to be absent, since an inbox checked
  // too early would be empty whatever the routing.
  ASSERT_TRUE(wait_message(chrome_inbox_, "chrome-page"));
  ASSERT_TRUE(wait_message(panel_inbox, "panel-page"));
  ASSERT_TRUE(wait_message(panel_shell_inbox, "panel-shell"));
  EXPECT_FALSE(chrome_inbox_.find("panel-"));
  EXPECT_FALSE(panel_inbox.find("chrome-"));
  // A script that fails gives "?", which matches neither title, so the check fails without opening
  // an empty Result.
  EXPECT_EQ(evaluate(**panel, "document.title").value_or("?"), "\"panel\"");
  EXPECT_EQ(evaluate(*chrome_, "document.title").value_or("?"), "\"chrome\"");
}

TEST_F(PlatformEndToEnd, OnlyMainFrameNavigationsAreAsked) {
  std::vector<std::string> asked;
  WebViewHandlers handlers;
  handlers.on_navigation = [&](const WebNavigation& n) {
    asked.push_back(n.url);
    // Neither the page nor its frame has such an address, so in this test each navigation asked
    // about is let through.
    return n.url.find("/refused") == std::string::npos;
  };
  open_content(server_->url("/content.html"), {}, std::move(handlers));
  // The frame's message proves that the frame has loaded. Its absence from the list then means it
  // was not asked about, not that it was still to come.
  ASSERT_TRUE(wait_message(content_inbox_, "frame-hello"));
  EXPECT_EQ(asked, (std::vector<std::string>{server_->url("/content.html")}))
      << "the frame's own load is not the tab's navigation";

  // Refusals of navigations the page starts on its own, redirects and
  // frames that try to pass for the tab: hostile_pages_e2e_test.cpp.
}

TEST_F(PlatformEndToEnd, NewWindowRequestsCarryTheUserGestureOfARealClick) {
  std::vector<WebNewWindowRequest> requests;
  WebViewHandlers handlers;
  handlers.on_new_window = [&](const WebNewWindowRequest& r) { requests.push_back(r); };
  open_content(server_->url("/content.html"), {}, std::move(handlers));
  ASSERT_TRUE(wait_message(content_inbox_, "order:"));

  int x = 0;
  ASSERT_NO_FATAL_FAILURE(click_popup_link(x));
  // The handler only records the request and opens nothing, which the check on the server's log
  // below relies on.
  ASSERT_TRUE(wait_for([&] { return !requests.empty(); }));
  EXPECT_EQ(requests[0].url, server_->url("/popup-target"));
  EXPECT_TRUE(requests[0].user_gesture);
  EXPECT_FALSE(server_->received("/popup-target")) << "the engine opened no window of its own";

  // The pointer press was seen by the window, for a later move or resize.
  const auto pointer = window_->pointer_state();
  ASSERT_TRUE(pointer);
  // The content view starts at the window's left edge, so x in the view is also x in the window.
  // Two pixels are allowed for rounding.
  EXPECT_NEAR(pointer->position.x, x, 2);

  // A script's window.open without a gesture arrives flagged as such.
  requests.clear();
  // The list was emptied first, so the wait can end only on the request this page makes and not on
  // the click's.
  content_->load_url(server_->url("/auto-open.html"));
  ASSERT_TRUE(wait_for([&] { return !requests.empty(); }));
  EXPECT_EQ(requests[0].url, server_->url("/no-gesture"));
  EXPECT_FALSE(requests[0].user_gesture);
}

// A tab remembers the number of the press that gave its page a new window
// (one new tab per act of the user's). A view made later, for the same tab
// or another, numbers its presses on from there: its first press is never
// taken for the act an earlier view's page already used.
TEST_F(PlatformEndToEnd, APressIntoAViewMadeLaterNeverTakesAnEarlierViewsNumber) {
  // Kept outside the lambda because it collects the requests of both views for the comparison at
  // the end.
  std::vector<WebNewWindowRequest> requests;
  const auto open_and_click = [&] {
    WebViewHandlers handlers;
    handlers.on_new_window = [&](const WebNewWindowRequest& r) { requests.push_back(r); };
    // The first page's "order:" message would otherwise satisfy the second wait before the second
    // page had loaded.
    content_inbox_.messages.clear();
    open_content(server_->url("/content.html"), {}, std::move(handlers));
    ASSERT_TRUE(wait_message(content_inbox_, "order:"));
    int x = 0;
    // The second round starts with one request in the list, so the wait is for growth and not for
    // a list that is not empty.
    const std::size_t before = requests.size();
    ASSERT_NO_FATAL_FAILURE(click_popup_link(x));
    ASSERT_TRUE(wait_for([&] { return requests.size() > before; }));
  };
  ASSERT_NO_FATAL_FAILURE(open_and_click());
  // The first view is gone before the second is made, so a count kept inside a view would start
  // over and fail the last check.
  content_.reset();
  ASSERT_NO_FATAL_FAILURE(open_and_click());
  // One click, one request: a click reported twice would shift the entries compared below.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_TRUE(requests[0].user_gesture);
  EXPECT_TRUE(requests[1].user_gesture);
  EXPECT_GT(requests[0].user_inputs, 0u);
  // The order matters, not the values: 1 then 2 passes, 1 then 1 fails.
  EXPECT_GT(requests[1].user_inputs, requests[0].user_inputs)
      << "the later view's first press has a number of its own";
}

TEST_F(PlatformEndToEnd, APermissionRequestWaitsForItsAnswer) {
  std::vector<WebPermissionRequest> requests;
  WebViewHandlers handlers;
  // The handler takes note of the request and does not answer it. It stays open until the test
  // calls answer_permission with its id.
  handlers.on_permission = [&](const WebPermissionRequest& r) { requests.push_back(r); };
  // Location is offered to secure pages only; the page gets an https address
  // without any network.
  const std::string address = "https://permissions.velmorin.test/ask";
  open_content("about:blank", {}, std::move(handlers));
  // The outcome arrives later as a message, and the closing 1 gives the evaluation a plain value
  // at once. Only PERMISSION_DENIED counts as refused; another error, such as no known position,
  // means that the permission was given.
  const std::string ask =
      "navigator.geolocation.getCurrentPosition(function(){ipc.postMessage('geo:found')},"
      "function(e){ipc.postMessage('geo:' + (e.code === e.PERMISSION_DENIED ? 'denied' : 'allowed'))}); 1";

  // Both answers are tried on the same view. The lists are emptied each round, or the second would
  // be judged by the first one's request and answer.
  for (const bool allow : {false, true}) {
    requests.clear();
    content_inbox_.messages.clear();
    // A fresh document each time: a page remembers a refusal for its lifetime.
    content_->load_html("<script>ipc.postMessage('loaded')</script>asking", address);
    ASSERT_TRUE(wait_message(content_inbox_, "loaded"));
    ASSERT_TRUE(evaluate(*content_, ask));
    ASSERT_TRUE(wait_for([&] { return !requests.empty(); }));
    EXPECT_EQ(requests[0].kinds, (std::vector<WebPermissionKind>{WebPermissionKind::Location}));
    EXPECT_EQ(requests[0].url, address);

    // The page keeps waiting while the request is held open.
    ASSERT_TRUE(evaluate(*content_, "1"));
    // The script evaluated just before is a full trip to the page and back, so a premature answer
    // had its chance to arrive.
    EXPECT_FALSE(content_inbox_.find("geo:"));

    (*engine_)->answer_permission(requests[0].id, allow);
    const auto answer = wait_message(content_inbox_, "geo:");
    ASSERT_TRUE(answer);
    // Allowed, the page learns where it is or that no position is known.
    EXPECT_EQ(answer->body == "geo:denied", !allow) << answer->body;
  }
}

TEST_F(PlatformEndToEnd, TheRequestFilterStopsAListedThirdPartyRequestBeforeTheNetwork) {
  // The rules belong to the engine the suite shares, so they are emptied again at the end of the
  // test.
  RequestFilterRules rules;
  rules.hosts = {"localhost"};
  (*engine_)->set_request_filter_rules(rules);
  // The view starts on an empty page so that the filter is attached before the first request of
  // the page under test.
  open_content("about:blank");
  content_->attach_request_filter();
  content_->load_url(server_->url("/tracker-page.html?attached"));
  // The prefix matches both outcomes, so a wrong one fails the checks below at once instead of
  // running out the wait.
  ASSERT_TRUE(wait_message(content_inbox_, "first-"));
  ASSERT_TRUE(wait_message(content_inbox_, "tracker-"));
  EXPECT_TRUE(content_inbox_.find("first-loaded")) << "first-party requests pass";
  EXPECT_TRUE(content_inbox_.find("tracker-failed"));
  // The whole address with its query is looked up. The image uses ?x and the later fetch ?fetch,
  // which keeps the two requests apart in the server's log.
  EXPECT_FALSE(server_->received("/track.gif?x")) << "the blocked request never reached the server";
  // The blocked request is answered, not cut off: a fetch of it resolves.
  ASSERT_TRUE(
      evaluate(*content_, "fetch('" + server_->url("/track.gif?fetch", "localhost") +
                              "', {mode: 'no-cors'}).then(function(r){ipc.postMessage('fetch:answered')},"
                              "function(){ipc.postMessage('fetch:failed')}); 1"));
  const auto fetched = wait_message(content_inbox_, "fetch:");
  ASSERT_TRUE(fetched);
  EXPECT_EQ(fetched->body, "fetch:answered");
  EXPECT_FALSE(server_->received("/track.gif?fetch"));

  // Detached, the same page's request goes through: the filter did the blocking.
  content_->detach_request_filter();
  // The first visit left a "tracker-failed" behind, which would end the wait below before the
  // second visit had an outcome.
  content_inbox_.messages.clear();
  content_->load_url(server_->url("/tracker-page.html?detached"));
  ASSERT_TRUE(wait_message(content_inbox_, "tracker-"));
  EXPECT_TRUE(content_inbox_.find("tracker-loaded"));
  EXPECT_TRUE(server_->received("/track.gif?x"));
  (*engine_)->set_request_filter_rules({});
}

TEST_F(PlatformEndToEnd, DownloadsLandInTheDownloadsFolderUnderTheirOwnIdsAndNeverOverwrite) {
  std::vector<WebDownloadStart> started;
  std::vector<WebDownloadEnd> finished;
  WebViewHandlers handlers;
  handlers.on_download_started = [&](const WebDownloadStart& d) { started.push_back(d); };
  handlers.on_download_finished = [&](const WebDownloadEnd& d) { finished.push_back(d); };
  open_content(server_->url("/download.bin"), {}, std::move(handlers));
  ASSERT_TRUE(wait_for([&] { return !finished.empty(); }));
  // Exactly one start for one address, though the view was opened on the download itself and never
  // had a page.
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].url, server_->url("/download.bin"));
  EXPECT_EQ(std::filesystem::path(started[0].path).parent_path(), downloads_->path());
  EXPECT_EQ(std::filesystem::path(started[0].path).filename(), "report.bin");
  EXPECT_TRUE(finished[0].succeeded);
  EXPECT_EQ(finished[0].path, started[0].path);
  EXPECT_EQ(read_all(finished[0].path), "velmorin download body");

  // The same address again: a download of its own, next to the first file.
  std::ofstream(started[0].path, std::ios::trunc) << "kept";
  // The first file was given other contents just above. Both downloads have the same body, so
  // without that an overwritten first file would look untouched.
  content_->load_url(server_->url("/download.bin"));
  ASSERT_TRUE(wait_for([&] { return finished.size() == 2; }));
  ASSERT_EQ(started.size(), 2u);
  EXPECT_NE(started[1].id, started[0].id);
  // The id ties an end to its start; the path alone would not show which of two downloads of one
  // address had ended.
  EXPECT_EQ(finished[1].id, started[1].id);
  EXPECT_TRUE(finished[1].succeeded);
  // The number goes before the extension, so the file keeps its type.
  EXPECT_EQ(std::filesystem::path(started[1].path).filename(), "report (1).bin");
  EXPECT_EQ(read_all(started[1].path), "velmorin download body");
  EXPECT_EQ(read_all(started[0].path), "kept") << "the first file was written over";
}

TEST_F(PlatformEndToEnd, APagePrintsToPdfWithoutADialog) {
  std::vector<WebLoadEvent> loads;
  WebViewHandlers handlers;
  // Both the start and the end of a load are reported here, so the wait has to look for an event
  // marked finished.
  handlers.on_load = [&](const WebLoadEvent& e) { loads.push_back(e); };
  open_content(server_->url("/printable.html"), {}, std::move(handlers));
  ASSERT_TRUE(
      wait_for([&] { return std::any_of(loads.begin(), loads.end(), [](auto& e) { return e.finished; }); }));
  TempDir out;
  const auto pdf = out.path() / "page.pdf";
  std::optional<Status> printed;
  content_->print_to_pdf(pdf.string(), [&](Status s) { printed = s; });
  ASSERT_TRUE(wait_for([&] { return printed.has_value(); }));
  ASSERT_TRUE(*printed) << printed->error().message;
  // The existence test comes first because file_size throws for a missing file. More than 4 bytes
  // means that the five compared below can be read.
  ASSERT_TRUE(wait_for([&] { return std::filesystem::exists(pdf) && std::filesystem::file_size(pdf) > 4; }));
  EXPECT_EQ(read_all(pdf).substr(0, 5), "%PDF-");
}

TEST_F(PlatformEndToEnd, APageMessageKeepsItsSenderWhileTheTabNavigatesAway) {
  std::vector<std::pair<std::string, std::size_t>> load_starts;  // url, messages seen before it
  WebViewHandlers handlers;
  handlers.on_load = [&](const WebLoadEvent& e) {
    // The number of messages so far marks the moment of the load's start within the inbox. With 5
    // seen, the message at index 5 is the first to arrive after it.
    if (!e.finished) load_starts.emplace_back(e.url, content_inbox_.messages.size());
  };
  const std::string chatty = server_->url("/chatty.html");
  const std::string slow = server_->url("/slow.html");
  open_content(chatty, {}, std::move(handlers));
  ASSERT_TRUE(wait_message(content_inbox_, "tick:"));

  // The old page is known to be ticking by now. The next one takes 400 ms to answer, and until
  // then the old page stays and goes on posting.
  content_->load_url(slow);
  const auto arrived = wait_message(content_inbox_, "slow-loaded");
  ASSERT_TRUE(arrived);
  EXPECT_EQ(arrived->frame_url, slow);

  std::size_t slow_started_at = 0;
  for (const auto& [url, seen] : load_starts) {
    if (url == slow) slow_started_at = seen;
  }
  // At least one tick came before the navigation, so 0 can only mean that the start of the slow
  // page was never reported.
  ASSERT_GT(slow_started_at, 0u);
  std::size_t ticks_during_navigation = 0;
  for (std::size_t i = 0; i < content_inbox_.messages.size(); ++i) {
    const auto& message = content_inbox_.messages[i];
    if (message.body.rfind("tick:", 0) != 0) continue;
    // Checked for each tick, early or late: a sender read from the tab's current address would
    // name the slow page for the late ones.
    EXPECT_EQ(message.frame_url, chatty) << message.body << " claims another sender";
    if (i >= slow_started_at) ++ticks_during_navigation;
  }
  // Without a late tick the loop above would have proved nothing about the time of the navigation.
  EXPECT_GT(ticks_during_navigation, 0u) << "the old page kept posting while the new one was on its way";
}

// The first widget of a type among a widget and its descendants.
GtkWidget* find_widget(GtkWidget* root, GType type) {
  // The type check also accepts derived types, and the widget itself is looked at before its
  // children.
  if (G_TYPE_CHECK_INSTANCE_TYPE(root, type)) return root;
  for (GtkWidget* child = gtk_widget_get_first_child(root); child;
       child = gtk_widget_get_next_sibling(child)) {
    if (GtkWidget* found = find_widget(child, type)) return found;
  }
  return nullptr;
}

// The list hands out a reference for each window, released at once. The widget returned carries no
// reference of its own: it lives only as long as its window, so use it before the loop turns
// again.
GtkWidget* find_in_toplevels(GType type) {
  GListModel* toplevels = gtk_window_get_toplevels();
  GtkWidget* found = nullptr;
  for (guint i = 0; i < g_list_model_get_n_items(toplevels) && !found; ++i) {
    auto* window = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
    found = find_widget(window, type);
    g_object_unref(window);
  }
  return found;
}

TEST_F(PlatformEndToEnd, AQuestionHoldsPostedEventsUntilItIsAnswered) {
  EventProxy<std::string> proxy(platform_->loop().proxy());
  std::vector<std::string> order;
  proxy.set_handler([&](std::string text) {
    order.push_back(text);
    if (text == "ask") {
      // The question runs a loop of its own inside this handler. An event handled during it would
      // enter the order before the answer does.
      const bool yes =
          platform_->ask_yes_no("Close window", "Close this window? Its 2 tabs will be closed.", nullptr);
      order.push_back(yes ? "answered yes" : "answered no");
    }
  });
  // Answers from inside the question's own loop, after posting an event
  // that must wait for the answer.
  struct Answerer {
    EventProxy<std::string>* proxy;
    // Tells the test whether the timer has removed itself, and so whether its id may still be
    // removed.
    bool done = false;
  } answerer{&proxy};
  // The dialog appears only once the handler has run, so the timer looks for it every 20 ms. The
  // plus sign turns the lambda into the plain function pointer GLib takes, which is why its state
  // travels through `data`.
  const guint source = g_timeout_add(
      20,
      +[](gpointer data) -> gboolean {
        auto* answerer = static_cast<Answerer*>(data);
        GtkWidget* dialog = find_in_toplevels(GTK_TYPE_MESSAGE_DIALOG);
        if (!dialog) return G_SOURCE_CONTINUE;
        // Posted before the response, so the event is already waiting while the question is still
        // open.
        answerer->proxy->post("posted while open");
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_YES);
        answerer->done = true;
        return G_SOURCE_REMOVE;
      },
      &answerer);
  proxy.post("ask");
  const bool finished = wait_for([&] { return order.size() >= 3; });
  // An unfinished timer points at `answerer` on this stack and must not outlive the test. A
  // finished one has removed itself, and GLib complains when such an id is removed again.
  if (!answerer.done) g_source_remove(source);
  ASSERT_TRUE(finished);
  // The event was posted before the answer was given and still comes after it, so it was held back
  // and not lost.
  EXPECT_EQ(order, (std::vector<std::string>{"ask", "answered yes", "posted while open"}));
}

// However the question ends, it gives one answer and its dialog is freed
// once: Escape, the close button and the parent window's end are a "no", and
// a second answer right after the first changes nothing. A dialog freed twice
// shows as a GLib warning, fatal in this program.
TEST_F(PlatformEndToEnd, AQuestionEndedAnyWayGivesOneAnswerAndIsFreedOnce) {
  // One way for a question to end: a name for the failure trace, the act itself, and the answer
  // ask_yes_no has to give.
  struct Ending {
    const char* how;
    std::function<void(GtkWidget* dialog)> end;
    bool yes;
  };
  // Escape is sent as the dialog's "close" signal, which GTK binds to that key. The two double
  // cases give both answers in one turn of the loop, so the second reaches a dialog that has just
  // been answered; the first must win.
  const Ending endings[] = {
      {"Escape", [](GtkWidget* dialog) { g_signal_emit_by_name(dialog, "close"); }, false},
      {"the close button", [](GtkWidget* dialog) { gtk_window_close(GTK_WINDOW(dialog)); }, false},
      {"yes, then no at once",
       [](GtkWidget* dialog) {
         gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_YES);
         gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_NO);
       },
       true},
      {"no, then Escape at once",
       [](GtkWidget* dialog) {
         gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_NO);
         g_signal_emit_by_name(dialog, "close");
       },
       false},
      {"its window closing", [this](GtkWidget*) { window_.reset(); }, false},
  };
  for (const Ending& ending : endings) {
    SCOPED_TRACE(ending.how);
    // A case that destroyed the window leaves none for the next, so a new one is made and the
    // order of the cases does not matter.
    if (!window_) SetUp();
    struct Ender {
      const Ending* ending;
      bool done = false;
    } ender{&ending};
    const guint source = g_timeout_add(
        20,
        +[](gpointer data) -> gboolean {
          auto* ender = static_cast<Ender*>(data);
          GtkWidget* dialog = find_in_toplevels(GTK_TYPE_MESSAGE_DIALOG);
          if (!dialog) return G_SOURCE_CONTINUE;
          ender->done = true;
          ender->ending->end(dialog);
          return G_SOURCE_REMOVE;
        },
        &ender);
    // Returns only when the question has ended, so the timer set above has to be in place before
    // this call.
    const bool yes = platform_->ask_yes_no("Open in another app?", "Open this link?", window_.get());
    if (!ender.done) g_source_remove(source);
    EXPECT_TRUE(ender.done);
    EXPECT_EQ(yes, ending.yes);
    // Checked after each case, since a dialog left behind would be the one the next case's timer
    // finds.
    EXPECT_FALSE(find_in_toplevels(GTK_TYPE_MESSAGE_DIALOG)) << "the dialog is still shown";
  }
}

TEST_F(PlatformEndToEnd, ATimerRunsOnceAfterItsDelayBehindWhatWasPosted) {
  std::vector<std::string> order;
  // Taken before the timer is set, so the measured wait can only come out longer than the timer's
  // own, never shorter.
  const auto set = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration waited{};
  platform_->loop().post_after(std::chrono::milliseconds(60), [&] {
    waited = std::chrono::steady_clock::now() - set;
    order.push_back("timer");
  });
  // Posted after the timer was set but due at once, so it has to run first.
  platform_->loop().proxy().post([&] { order.push_back("posted"); });
  ASSERT_TRUE(wait_for([&] { return !order.empty() && order.back() == "timer"; }));
  EXPECT_GE(waited, std::chrono::milliseconds(60));
  // Once only: another turn of the loop later it has not come back.
  platform_->loop().post_after(std::chrono::milliseconds(120), [&] { order.push_back("later"); });
  ASSERT_TRUE(wait_for([&] { return order.back() == "later"; }));
  EXPECT_EQ(order, (std::vector<std::string>{"posted", "timer", "later"}));
}

TEST_F(PlatformEndToEnd, AChosenMenuItemSendsItsIdUnlessDisabled) {
  // Actions are numbered by position and the divider counts: New tab is 0, the divider 1 and Sign
  // out 2.
  auto menu = platform_->create_menu({MenuEntry::item("new-tab", "New tab", true, "Ctrl+T"),
                                      MenuEntry::divider(), MenuEntry::item("signout", "Sign out", false)});
  menu->popup(*window_, Point{20, 30});
  GtkWidget* popover = nullptr;
  // The popup is shown by the loop, so the test waits until the popover is mapped before it
  // activates anything in it.
  ASSERT_TRUE(wait_for([&] {
    popover = find_in_toplevels(GTK_TYPE_POPOVER_MENU);
    return popover && gtk_widget_get_mapped(popover);
  }));
  // Items are actions named by their position in the menu.
  EXPECT_TRUE(gtk_widget_activate_action(popover, "velmorin-menu.item-0", nullptr));
  // The result is not checked here. Had this sent an event, a second "signout" would be left in
  // the queue at the end.
  gtk_widget_activate_action(popover, "velmorin-menu.item-2", nullptr);
  // Changed while the menu is shown, and the same popover is used right after, so an open menu has
  // to take up the change.
  menu->set_enabled("signout", true);
  menu->set_label("signout", "Sign out now");
  EXPECT_TRUE(gtk_widget_activate_action(popover, "velmorin-menu.item-2", nullptr));
  // The queue is read in order: the first item, the third once it was enabled, then nothing.
  EXPECT_EQ(platform_->menu_events().try_next(), "new-tab");
  EXPECT_EQ(platform_->menu_events().try_next(), "signout");
  EXPECT_FALSE(platform_->menu_events().try_next()) << "the disabled choice sent nothing";
  // A menu may outlive the window it was shown in.
  window_.reset();
  menu.reset();
}

TEST_F(PlatformEndToEnd, PageFullscreenIsReportedBothWays) {
  std::vector<bool> changes;
  WebViewHandlers handlers;
  handlers.on_fullscreen = [&](bool on) { changes.push_back(on); };
  open_content(server_->url("/content.html"), {}, std::move(handlers));
  ASSERT_TRUE(wait_message(content_inbox_, "order:"));
  // The closing 1 gives the evaluation a plain value in place of the promise the call returns. The
  // change itself is awaited through the handler.
  ASSERT_TRUE(evaluate(*content_, "document.getElementById('pop').requestFullscreen(); 1"));
  ASSERT_TRUE(wait_for([&] { return !changes.empty(); }));
  EXPECT_TRUE(changes[0]);
  ASSERT_TRUE(evaluate(*content_, "document.exitFullscreen(); 1"));
  ASSERT_TRUE(wait_for([&] { return changes.size() >= 2; }));
  EXPECT_FALSE(changes[1]);
}

TEST_F(PlatformEndToEnd, PrivateViewsKeepStorageApartAndClearingForgetsIt) {
  // The views share this base address and so one origin. What separates their storage is then the
  // private mode alone. The page's HTML is supplied directly, so nothing has to be fetched from
  // the address.
  const std::string address = "https://storage.velmorin.test/";
  // A view of the given mode on the page, with `script` evaluated once it loaded.
  auto storage_value = [&](bool private_mode, const std::string& script) -> std::string {
    WebViewOptions options;
    options.bounds = {0, kChromeHeight, 640, 400};
    options.private_mode = private_mode;
    options.html = "<script>ipc.postMessage('loaded')</script>";
    options.html_base_url = address;
    // Declared before the view, so it is destroyed after it and the view's handler never writes
    // into a dead inbox.
    Inbox inbox;
    WebViewHandlers handlers;
    handlers.on_message = [&](const WebMessage& m) { inbox.messages.push_back(m); };
    auto view = window_->create_webview(**engine_, options, std::move(handlers));
    // The failure texts are returned in place of a value. They match none of the expected results,
    // so the check that called this fails and prints them.
    if (!view || !wait_message(inbox, "loaded")) return "no page";
    const auto value = evaluate(**view, script);
    return value ? *value : value.error().message;
  };
  EXPECT_EQ(storage_value(false, "localStorage.setItem('k','kept'); localStorage.getItem('k')"), "\"kept\"");
  // The view that stored the value is already gone, so this reads what the profile kept. It also
  // gives the next check its meaning: the value is there, and the private view does not see it.
  EXPECT_EQ(storage_value(false, "localStorage.getItem('k')"), "\"kept\"");
  EXPECT_EQ(storage_value(true, "localStorage.getItem('k')"), "null")
      << "a private view sees nothing of the profile";

  std::optional<Status> cleared;
  (*engine_)->clear_browsing_data([&](Status s) { cleared = s; });
  ASSERT_TRUE(wait_for([&] { return cleared.has_value(); }));
  ASSERT_TRUE(*cleared) << cleared->error().message;
  // Asked in an ordinary view, which saw the value before, so null here is the work of the
  // clearing.
  EXPECT_EQ(storage_value(false, "localStorage.getItem('k')"), "null");
}

// Ends the loop for good: keep this test last.
TEST_F(PlatformEndToEnd, WindowEventsReachTheLoopAndTheWindowPlacesItself) {
  std::vector<WindowEvent> events;
  // The loop's own run, ended from inside once the first size is known.
  platform_->loop().proxy().post([] {});
  // Without this a resize that never comes would leave the run below waiting forever. After 10
  // seconds it ends the loop with code 1, which the test tells apart from the 0 of success.
  const guint guard = g_timeout_add_seconds(
      10,
      +[](gpointer loop) -> gboolean {
        static_cast<EventLoop*>(loop)->quit(1);
        return G_SOURCE_REMOVE;
      },
      &platform_->loop());
  // Asked for before the loop runs, so the move and the resize it causes are reported inside the
  // run below.
  ASSERT_TRUE(window_->set_outer_rect(Rect{100, 60, 1000, 700}));
  const int code = platform_->loop().run([&](const WindowEvent& event) {
    events.push_back(event);
    // Other sizes, such as the window's first, are recorded but do not end the loop. The handler
    // quits on the asked size alone.
    if (const auto* resized = std::get_if<WindowResized>(&event.kind);
        resized && resized->physical_width == 1000 && resized->physical_height == 700) {
      platform_->loop().quit(0);
    }
  });
  g_source_remove(guard);
  EXPECT_EQ(code, 0) << "no resize to 1000 x 700 arrived";
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().window, window_->id());
  EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const WindowEvent& e) {
    return std::holds_alternative<WindowMoved>(e.kind);
  })) << "the move was reported";
  const auto outer = window_->outer_rect();
  ASSERT_TRUE(outer);
  // Position and size both match what was asked: a frameless window has no border or title bar to
  // add to them.
  EXPECT_EQ(*outer, (Rect{100, 60, 1000, 700}));
  EXPECT_FALSE(platform_->loop().proxy().post([] {})) << "posting fails once the loop has ended";
}

}  // namespace
}  // namespace velmorin
