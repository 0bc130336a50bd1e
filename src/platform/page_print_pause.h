#pragma once
// How long a page's own print() is ignored after the user cancelled the
// dialog it opened: a minute at first, twice as long for every cancel while
// the page keeps asking, up to an hour. The user's own Print command is never
// paused. The time is passed in, so the rule runs on any clock.

#include <chrono>
#include <optional>

namespace velmorin {

class PagePrintPause {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kFirstPause{60};
  static constexpr std::chrono::seconds kLongestPause{3600};

  // Whether the page's print() is ignored at `now`.
  bool paused(Clock::time_point now) const { return paused_until_ && now < *paused_until_; }
  // The user cancelled a dialog the page's print() opened.
  void cancelled(Clock::time_point now);
  // The user printed: the page asked for something wanted.
  void printed();

 private:
  std::optional<Clock::time_point> paused_until_;
  std::chrono::seconds next_pause_ = kFirstPause;
};

}  // namespace velmorin
