#pragma once
// A load the user started in the tab (typed, a bookmark, Back, Reload, a page
// of the browser's) is not the page's to cancel: until it has its document,
// or ends without one, every navigation the page on screen starts is refused,
// with a gesture or not, whenever it comes (a `keyup` as the Return that
// started the load is let go, a `focus` as the keyboard comes back to the
// page, a timer). Only the user's next press into the page gives the page its
// navigations back: a newer act of the user's than the load. The engine does
// not say which frame navigates; the frames of the page on its way out lose
// their navigations too, and a server's redirect of the load goes on.
//
// The page process cancels the main frame's load as the page starts another,
// before the engine asks about that one: a load still being decided without
// a word, one under way with a cancelled failure. A navigation refused then
// took the load down, and the load starts again (a few times at most, so
// that a page navigating without end cannot keep restarting it).

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmorin {

class UserLoadGuard {
 public:
  using Start = std::function<void()>;
  using Clock = std::chrono::steady_clock;

  // The shell started a load of `url`, which `start_again` starts anew;
  // `latest_press` numbers the user's latest press into the page then (see
  // UserPresses).
  void begin(std::string url, std::uint64_t latest_press, Start start_again);
  // The load ended: it committed or was given up, or the user stopped or left it.
  void end() {
    url_.reset();
    replaced_.clear();  // gone before the load they gave way to ended
  }
  // The main frame's load of `failed_url` failed at `now`. When it is this
  // one and was `cancelled`, a navigation the page started may have done it,
  // and the engine asks about that navigation next, within `within` on a
  // busy machine; any other failure ends it.
  void failed(std::string_view failed_url, bool cancelled, Clock::time_point now, Clock::duration within);

  // The engine asks about a navigation to `url`: true when it is a load of
  // the shell's that a later one replaced before the engine asked (a new
  // tab's blank first document as the tab's address goes in). That one is
  // the shell's own and gone, no navigation of the page's; each is taken once.
  bool asks_about_replaced_load(std::string_view url);

  // Whether a navigation to `url` at `now` is refused, the user's latest
  // press into the page being `latest_press` and the engine loading
  // `engine_loads` (empty when it loads nothing).
  bool refuses(std::string_view url, bool redirect, std::uint64_t latest_press, Clock::time_point now,
               std::string_view engine_loads = {}) const;
  // Whether the load was cancelled: a navigation refused now took it down.
  bool was_cancelled() const { return cancelled_until_.has_value(); }
  // A navigation refused took the load down, or may have: it starts again,
  // unless it did so often enough.
  void start_again();

  static constexpr int kMostStartsAgain = 3;

 private:
  std::optional<std::string> url_;
  bool asked_ = false;                // the engine asked about url_
  std::deque<std::string> replaced_;  // loads replaced before the engine asked, oldest first
  std::uint64_t press_ = 0;
  Start start_again_;
  int starts_again_left_ = 0;
  std::optional<Clock::time_point> cancelled_until_;
};

}  // namespace velmorin
