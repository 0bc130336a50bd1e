#pragma once
// How long a page's own print() is ignored after the user cancelled the
// dialog it opened: a minute at first, twice as long for every cancel while
// the page keeps asking, up to an hour. The pause is for a page that asks by
// itself: a print() that comes with the user's act (a press or key into the
// page since the cancel, and the asking frame's own activation) opens at once
// and ends the pause. The user's own Print command is never paused.
//
// The pause is the tab's, not a site's: a page that moves the tab to another
// address, of its own site or any other, takes its pause along; only the
// user starts the tab over, by printing or by loading a page in it. The time
// and the number of the user's latest press are passed in, so the rule runs
// on any clock.

#include <chrono>
#include <cstdint>
#include <optional>

namespace velmorin {

class PagePrintPause {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kFirstPause{60};
  static constexpr std::chrono::seconds kLongestPause{3600};

  // Whether the page's print() opens the dialog at `now`, when `user_inputs`
  // numbers the user's latest press or key into the page and `asker_acted`
  // says whether the frame that called print() has the user's activation. A
  // press since the cancel, which gives another number, ends the pause when
  // the asking frame has it.
  bool may_open(Clock::time_point now, std::uint64_t user_inputs, bool asker_acted);
  // The user cancelled a dialog the page's print() opened, or the page's own
  // load closed it unanswered.
  void cancelled(Clock::time_point now, std::uint64_t user_inputs);
  // The user printed, or loaded a page in the tab themselves: as though the
  // page never asked.
  void start_over();

 private:
  std::optional<Clock::time_point> paused_until_;
  std::uint64_t inputs_at_cancel_ = 0;
  std::chrono::seconds next_pause_ = kFirstPause;
};

}  // namespace velmorin
