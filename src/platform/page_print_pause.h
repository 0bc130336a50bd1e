#pragma once
// How long a page's own print() is ignored after the user cancelled the
// dialog it opened: a minute at first, twice as long for every cancel while
// the page keeps asking, up to an hour. The pause is for a page that asks by
// itself: a print() that comes after a new press or key of the user's into
// the page opens at once and ends the pause. The user's own Print command is
// never paused. Each site has a pause of its own, so that one site's cancel
// does not silence the next site of the tab, and a site does not shed its
// pause by a hop through another. The time and the number of the user's
// latest press are passed in, so the rule runs on any clock.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace velmorin {

class PagePrintPause {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kFirstPause{60};
  static constexpr std::chrono::seconds kLongestPause{3600};

  // Whether the page's print() opens the dialog at `now`, when `user_inputs`
  // numbers the user's latest press or key into the page. A press since the
  // cancel, which gives another number, ends the pause.
  bool may_open(Clock::time_point now, std::uint64_t user_inputs);
  // The user cancelled a dialog the page's print() opened.
  void cancelled(Clock::time_point now, std::uint64_t user_inputs);
  // The user printed: the page asked for something wanted.
  void printed();
  // Neither paused nor counting cancels: as though it never asked.
  bool at_rest() const { return !paused_until_ && next_pause_ == kFirstPause; }

 private:
  std::optional<Clock::time_point> paused_until_;
  std::uint64_t inputs_at_cancel_ = 0;
  std::chrono::seconds next_pause_ = kFirstPause;
};

// The pauses of the sites a view has shown, by site.
class SitePrintPauses {
 public:
  using Clock = PagePrintPause::Clock;
  bool may_open(const std::string& site, Clock::time_point now, std::uint64_t user_inputs);
  void cancelled(const std::string& site, Clock::time_point now, std::uint64_t user_inputs);
  void printed(const std::string& site);

 private:
  std::map<std::string, PagePrintPause> pauses_;  // only the sites whose pause is not at rest
};

}  // namespace velmorin
