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
  press_ = latest_press;
  start_again_ = std::move(start_again);
  starts_again_left_ = kMostStartsAgain;
  cancelled_until_.reset();
}

void UserLoadGuard::failed(std::string_view failed_url, bool cancelled, Clock::time_point now,
                           Clock::duration within) {
  if (!url_ || !is_start_of(failed_url, *url_)) return;
  if (cancelled)
    cancelled_until_ = now + within;
  else
    end();
}

bool UserLoadGuard::asks_about_replaced_load(std::string_view url) {
  if (url_ && is_start_of(url, *url_)) {
    asked_ = true;
    return false;
  }
  const auto replaced = std::find_if(replaced_.begin(), replaced_.end(),
                                     [&](const std::string& load) { return is_start_of(url, load); });
  if (replaced == replaced_.end()) return false;
  replaced_.erase(replaced);
  return true;
}

bool UserLoadGuard::refuses(std::string_view url, bool redirect, std::uint64_t latest_press,
                            Clock::time_point now, std::string_view engine_loads) const {
  if (!url_ || redirect || latest_press != press_) return false;
  // A cancel long past was the page's window.stop(), not a navigation's,
  // unless the load is under way again: then it was an attempt started anew.
  const bool under_way = !engine_loads.empty() && is_start_of(engine_loads, *url_);
  if (cancelled_until_ && now > *cancelled_until_ && !under_way) return false;
  // The load itself, should the engine ask again.
  return !is_start_of(url, *url_);
}

void UserLoadGuard::start_again() {
  if (!url_ || !start_again_ || starts_again_left_ == 0) return;
  --starts_again_left_;
  cancelled_until_.reset();
  start_again_();
}

}  // namespace velmorin
