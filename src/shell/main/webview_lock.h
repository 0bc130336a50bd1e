#pragma once
// One browser process per profile uses the web engine's data folder at a
// time. The process that owns it holds an advisory lock on
// <folder>/EBWebView/lockfile; a starting process waits (bounded) for it.

#include <chrono>
#include <filesystem>
#include <memory>

#include "base/result.h"

namespace velmorin {

// True when another open file holds the lock file's lock; a missing file is free.
bool probe_webview_data_lock(const std::filesystem::path& folder);

inline constexpr std::chrono::milliseconds kWebViewDataWait{10'000};

// Waits while the lock is held, probing every 100 ms, at most `limit`. True
// when the lock was seen free, false when it was still held at the limit.
bool wait_webview_data_unlocked(const std::filesystem::path& folder,
                                std::chrono::milliseconds limit = kWebViewDataWait);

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

// Waits for the folder as above, then takes its lock. The error says why it
// could not be had; the caller must then keep nothing in the folder, since
// two engines sharing one data folder corrupt each other's stores.
Result<std::unique_ptr<WebViewDataLock>> claim_webview_data(
    const std::filesystem::path& folder, std::chrono::milliseconds wait_limit = kWebViewDataWait);

}  // namespace velmorin
