#include "chrome_layout.h"

#include <chrono>
#include <cstdio>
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
};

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

std::optional<ControlBox> ChromeLayout::box(const std::string& selector, int tab_count) {
  // The tabs the browser pushes for loaded web pages; only their number and
  // the active one change where things are.
  const std::string script =
      "(function(){var tabs=[];for(var i=1;i<=" + std::to_string(tab_count) +
      ";i++)tabs.push({id:i,title:'Page '+i,icon:'',loading:false,qev:false,private:false,internal:false,"
      "pinned:false,audio:false,muted:false});"
      "__setTabs(tabs," +
      std::to_string(tab_count) + ");var e=document.querySelector(" + quote_js_string(selector) +
      ");if(!e)return '';var r=e.getBoundingClientRect();"
      "if(r.width<=0||r.height<=0)return '';"
      "return [r.left,r.top,r.width,r.height].map(Math.round).join(' ');})()";
  auto result = evaluate_and_wait(parts_->real, script, std::chrono::seconds(30));
  if (!result || !*result) return std::nullopt;
  ControlBox box;
  if (std::sscanf((*result)->c_str(), "\"%d %d %d %d\"", &box.x, &box.y, &box.width, &box.height) != 4)
    return std::nullopt;
  return box;
}

}  // namespace velmorin::e2e
