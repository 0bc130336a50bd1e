#pragma once
// One browser process per profile uses the web engine's data folder at a
// time. The process that owns it holds an advisory lock on
// <folder>/EBWebView/lockfile; a starting process waits (bounded) for it.

#include <filesystem>
#include <memory>

#include "base/result.h"

namespace velmorin {

// True when another open file holds the lock file's lock; a missing file is free.
bool probe_webview_data_lock(const std::filesystem::path& folder);

// Waits while the lock is held, probing every 100 ms, at most 10 s; then
// returns either way.
void wait_webview_data_unlocked(const std::filesystem::path& folder);

// Takes the lock for this process (creating the file); released when the
// returned handle is destroyed.
class WebViewDataLock {
 public:
  explicit WebViewDataLock(int fd) : fd_(fd) {}
  WebViewDataLock(const WebViewDataLock&) = delete;
  WebViewDataLock& operator=(const WebViewDataLock&) = delete;
  ~WebViewDataLock();

 private:
  int fd_;
};
Result<std::unique_ptr<WebViewDataLock>> hold_webview_data_lock(const std::filesystem::path& folder);

}  // namespace velmorin
