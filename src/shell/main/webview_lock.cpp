/*
 * Guards the web engine's data folder with a flock on one file inside it. claim_webview_data polls
 * the probe until the lock looks free or time runs out, then takes the lock through
 * hold_webview_data_lock, whose descriptor the returned handle owns. The probe's answer is only a
 * hint, since its own lock is dropped at once; the second flock decides.
 */
#include "shell/main/webview_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>

namespace velmorin {

namespace {

std::filesystem::path lock_file_of(const std::filesystem::path& folder) {
  return folder / "EBWebView" / "lockfile";
}

}  // namespace

bool probe_webview_data_lock(const std::filesystem::path& folder) {
  const std::filesystem::path file = lock_file_of(folder);
  std::error_code error;
  (void)std::filesystem::status(file, error);
  if (error) return false;  // no such file: nobody holds it
  const int fd = ::open(file.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
  if (fd < 0) return true;  // there but not ours to open: treat as in use
  // flock belongs to the open file, so a lock taken through another open in this same process
  // counts as held too. Failures other than EWOULDBLOCK read as free.
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);  // closing drops the probe's own lock
  return held;
}

bool wait_webview_data_unlocked(const std::filesystem::path& folder, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (probe_webview_data_lock(folder)) {
    // Checked only after a probe, so a zero limit still probes once; a 250 ms limit gives up at
    // about 300 ms.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

WebViewDataLock::~WebViewDataLock() {
  if (fd_ >= 0) ::close(fd_);
}

Result<std::unique_ptr<WebViewDataLock>> hold_webview_data_lock(const std::filesystem::path& folder) {
  const std::filesystem::path file = lock_file_of(folder);
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  if (error) return fail("creating " + file.parent_path().string() + ": " + error.message());
  // With O_CLOEXEC a program started from here cannot inherit the descriptor and keep the lock
  // alive after this process ends.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return fail("opening " + file.string() + ": " + std::strerror(errno));
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // close may overwrite errno, so the flock error is kept for the message.
    const int saved = errno;
    ::close(fd);
    return fail("locking " + file.string() + ": " + std::strerror(saved));
  }
  return std::make_unique<WebViewDataLock>(fd);
}

Result<std::unique_ptr<WebViewDataLock>> claim_webview_data(const std::filesystem::path& folder,
                                                            std::chrono::milliseconds wait_limit) {
  if (!wait_webview_data_unlocked(folder, wait_limit))
    return fail("another Velmorin process is still using " + folder.string());
  // Another process may have taken it between the probe and now.
  return hold_webview_data_lock(folder);
}

}  // namespace velmorin
