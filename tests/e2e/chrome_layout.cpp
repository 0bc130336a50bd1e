#include "chrome_layout.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <utility>

#include "base/escape.h"
#include "e2e/real_webview.h"
#include "shell/core/assets.h"

namespace velmorin::e2e {

namespace {

constexpr int kChromeHeight = 84;  // title bar and toolbar; the find bar stays closed

}  // namespace

struct ChromeLayout::Parts {
  bool started = false;
  RealWebView real;
  // The console panel page, beside the chrome page in the same window.
  std::unique_ptr<WebView> console;
  // The last tab page laid out, replaced by the next one.
  std::unique_ptr<WebView> page;
};

namespace {

// The rectangle of the first drawn element that matches `selector`, as the
// page's script gives it ("x y w h"), once `prepare` has run in the page.
// Only a page loaded whole answers, so this asks again while it is still
// loading: its scripts may still show or hide parts of it (a settings page
// shows the rows under a switch that is on), which moves what comes after
// them, and a page can say it has started before it has loaded whole.
std::optional<ControlBox> box_in(RealWebView& real, WebView& view, const std::string& prepare,
                                 const std::string& selector) {
  const std::string script = "(function(){if(document.readyState!=='complete')return 'loading';" + prepare +
                             "var e=document.querySelector(" +
                             quote_js_string(selector) +
                             ");if(!e)return '';var r=e.getBoundingClientRect();"
                             "if(r.width<=0||r.height<=0)return '';"
                             "return [r.left,r.top,r.width,r.height].map(Math.round).join(' ');})()";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    auto result = std::make_shared<std::optional<Result<std::string>>>();
    view.evaluate_script(script, ScriptWorld::Page,
                         [result](Result<std::string> r) { *result = std::move(r); });
    run_loop_until(
        *real.platform, [&] { return result->has_value(); }, std::chrono::seconds(30));
    if (!*result || !**result) return std::nullopt;
    const std::string& answer = ***result;
    if (answer == "\"loading\"") {
      if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      run_loop_until(
          *real.platform, [] { return false; }, std::chrono::milliseconds(50));
      continue;
    }
    ControlBox box;
    if (std::sscanf(answer.c_str(), "\"%d %d %d %d\"", &box.x, &box.y, &box.width, &box.height) != 4)
      return std::nullopt;
    return box;
  }
}

}  // namespace

ChromeLayout::ChromeLayout(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
ChromeLayout::~ChromeLayout() = default;

Result<std::unique_ptr<ChromeLayout>> ChromeLayout::open(int window_width) {
  auto parts = std::make_unique<Parts>();
  WebViewOptions options;
  options.bounds = Rect{0, 0, static_cast<double>(window_width), kChromeHeight};
  options.html = chrome_page_html();
  WebViewHandlers handlers;
  Parts* raw = parts.get();
  handlers.on_message = [raw](const WebMessage& message) {
    if (message.body == "ready") raw->started = true;
  };
  auto opened = open_real_webview("chrome layout", options, std::move(handlers));
  if (!opened) return std::unexpected(opened.error());
  parts->real = std::move(*opened);
  if (!run_loop_until(
          *parts->real.platform, [raw] { return raw->started; }, std::chrono::seconds(60)))
    return fail("the chrome page did not start");
  return std::unique_ptr<ChromeLayout>(new ChromeLayout(std::move(parts)));
}

std::optional<ControlBox> ChromeLayout::box(const std::string& selector, int tab_count,
                                            const std::string& page_state) {
  // The tabs the browser pushes for loaded web pages; only their number and
  // the active one change where things are.
  const std::string tabs =
      "var tabs=[];for(var i=1;i<=" + std::to_string(tab_count) +
      ";i++)tabs.push({id:i,title:'Page '+i,icon:'',loading:false,qev:false,private:false,internal:false,"
      "pinned:false,audio:false,muted:false});"
      "__setTabs(tabs," +
      std::to_string(tab_count) + ");";
  return box_in(parts_->real, *parts_->real.view, tabs + page_state, selector);
}

namespace {

// Asks until the element is drawn: a view just made can still show the
// blank document that comes before its page, and that one has loaded whole.
std::optional<ControlBox> box_once_loaded(RealWebView& real, WebView& view, const std::string& selector) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::optional<ControlBox> found;
  while (!(found = box_in(real, view, "", selector)) && std::chrono::steady_clock::now() < deadline)
    run_loop_until(
        *real.platform, [] { return false; }, std::chrono::milliseconds(100));
  return found;
}

}  // namespace

std::optional<ControlBox> ChromeLayout::page_box(const std::string& html, const std::string& selector,
                                                 int width, int height) {
  WebViewOptions options;
  options.bounds = Rect{0, kChromeHeight, static_cast<double>(width), static_cast<double>(height)};
  options.html = html;
  parts_->page.reset();
  auto view = parts_->real.window->create_webview(*parts_->real.engine, options, {});
  if (!view) return std::nullopt;
  parts_->page = std::move(*view);
  return box_once_loaded(parts_->real, *parts_->page, selector);
}

std::optional<ControlBox> ChromeLayout::console_box(const std::string& selector, int panel_width,
                                                    int panel_height) {
  const Rect bounds{0, kChromeHeight, static_cast<double>(panel_width), static_cast<double>(panel_height)};
  if (!parts_->console) {
    WebViewOptions options;
    options.bounds = bounds;
    options.html = console_page_html();
    auto view = parts_->real.window->create_webview(*parts_->real.engine, options, {});
    if (!view) return std::nullopt;
    parts_->console = std::move(*view);
  }
  parts_->console->set_bounds(bounds);
  return box_once_loaded(parts_->real, *parts_->console, selector);
}

}  // namespace velmorin::e2e
