#pragma once
// Whether the page on screen is navigating by itself: its main frame started
// a load of its own (no user action, not the shell's) since the user's latest
// press into it, a moment ago or still under way. Such a page would take the
// user's next load down as it navigates again (see UserLoadGuard): the view
// ends its process before it starts that load, so that the load is sent once.
// Only the main frame's loads count: a page whose frames keep navigating (ads
// that rotate) is no threat to the user's load and keeps its process.

#include <chrono>
#include <cstdint>
#include <optional>

namespace velmorin {

class PageOwnNavigations {
 public:
  using Clock = std::chrono::steady_clock;

  // The main frame started a load the page started itself, at `now`, the
  // user's latest press into the page being `latest_press`.
  void started(Clock::time_point now, std::uint64_t latest_press) {
    latest_ = Start{now, latest_press};
    under_way_ = true;
  }
  // The main frame's load ended: it committed or failed.
  void ended() { under_way_ = false; }
  // The page is gone (its process ended): a new one has navigated nowhere.
  void forget() {
    latest_.reset();
    under_way_ = false;
  }
  bool navigating(Clock::time_point now, std::uint64_t latest_press) const {
    return latest_ && latest_->press == latest_press && (under_way_ || now - latest_->at <= kRecently);
  }

  static constexpr std::chrono::seconds kRecently{2};

 private:
  struct Start {
    Clock::time_point at;
    std::uint64_t press;
  };
  std::optional<Start> latest_;
  bool under_way_ = false;
};

}  // namespace velmorin
