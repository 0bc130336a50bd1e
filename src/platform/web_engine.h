#pragma once
// The one web-engine environment of the process: its profile data, downloads,
// held-open permission requests, the request filter's rules and clearing of
// browsing data. Every webview is built on it (Window::create_webview).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/request_filter.h"

namespace velmorin {

struct WebEngineOptions {
  // Where the engine keeps cookies, storage and its cache; both empty: nothing
  // is kept on disk.
  std::string data_dir;
  std::string cache_dir;
  // Where downloads land; empty: the user's Downloads folder.
  std::string download_dir;
  bool block_third_party_cookies = true;
  // Media may play without a user gesture.
  bool autoplay_without_gesture = true;
  // The engine's start arguments as the shell gives them to every webview;
  // when set, the backend takes the two switches above from them.
  std::string browser_args;
};

// The switches this engine honours among start arguments: the autoplay
// policy and the cross-site cookie feature. Other arguments name features
// of another engine and change nothing here.
void apply_browser_args(std::string_view args, WebEngineOptions& options);

class WebEngine {
 public:
  virtual ~WebEngine() = default;

  // Rules for every view the filter is attached to, in every page process,
  // from the next request on. Empty rules block nothing.
  virtual void set_request_filter_rules(const RequestFilterRules& rules) = 0;

  // HTTPS-only mode for the main frame's navigations that pages start and
  // their redirects, which only the page processes can tell from a frame's:
  // a plain-http document request the mode refuses never leaves, and its
  // load ends without a document (WebViewHandlers::on_load_stopped). Off
  // until this is called.
  virtual void set_https_only(bool enabled, const std::vector<std::string>& allowed_hosts) = 0;

  // Answers a request reported through WebViewHandlers::on_permission. An id
  // that is unknown or already answered is ignored; answering a request whose
  // view is gone does nothing.
  virtual void answer_permission(std::uint64_t id, bool allow) = 0;

  // Clears cookies, storage, caches and history data of the profile; `done`
  // runs on the UI thread once the engine has finished.
  virtual void clear_browsing_data(std::function<void(Status)> done) = 0;
};

}  // namespace velmorin
