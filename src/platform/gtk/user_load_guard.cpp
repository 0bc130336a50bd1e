#include "platform/gtk/user_load_guard.h"

#include <algorithm>
#include <utility>

#include "platform/gtk/shell_load_watch.h"

namespace velmorin {

namespace {

// The shell replaces its loads only so fast: more than a few waiting are
// loads the engine dropped without asking.
constexpr std::size_t kMostReplacedLoads = 4;

}  // namespace

void UserLoadGuard::begin(std::string url, std::uint64_t latest_press, Start start_again) {
  // The engine's question on a load of the same address is the new load's.
  if (url_ && !asked_ && !is_start_of(url, *url_)) {
    replaced_.push_back(*url_);
    if (replaced_.size() > kMostReplacedLoads) replaced_.pop_front();
  }
  url_ = std::move(url);
  asked_ = false;
  carries_body_ = false;
  responded_ = false;
  press_ = latest_press;
  start_again_ = std::move(start_again);
  starts_again_left_ = kMostStartsAgain;
}

UserLoadGuard::Verdict UserLoadGuard::decide(std::string_view url, bool redirect, std::uint64_t latest_press,
                                             bool carries_body) {
  if (redirect) return Verdict::Go;
  if (url_ && is_start_of(url, *url_)) {
    // The load itself, should the engine ask again too.
    asked_ = true;
    carries_body_ = carries_body_ || carries_body;
    return Verdict::Go;
  }
  const auto replaced = std::find_if(replaced_.begin(), replaced_.end(),
                                     [&](const std::string& load) { return is_start_of(url, load); });
  if (replaced != replaced_.end()) {
    replaced_.erase(replaced);
    return Verdict::ShellsReplaced;
  }
  return url_ && latest_press == press_ ? Verdict::Refuse : Verdict::Go;
}

void UserLoadGuard::responded(std::string_view url) {
  if (url_ && is_start_of(url, *url_)) responded_ = true;
}

bool UserLoadGuard::failed(std::string_view failed_url, bool cancelled) {
  if (!url_ || !is_start_of(failed_url, *url_)) return false;
  if (cancelled && !responded_ && may_start_again()) return true;
  end();
  return false;
}

bool UserLoadGuard::vanished(bool asked_by_page_process) {
  if (!url_) return false;
  // Given up as slow after the engine took it: it may still start.
  if (!asked_by_page_process && asked_) return false;
  if (may_start_again()) return true;
  end();
  return false;
}

void UserLoadGuard::start_again() {
  if (!may_start_again()) return;
  --starts_again_left_;
  asked_ = false;
  responded_ = false;
  start_again_();
}

}  // namespace velmorin
