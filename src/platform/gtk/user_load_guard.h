#pragma once
// A load the user started in the tab (typed, a bookmark, Back, Reload, a page
// of the browser's) is not the page's to cancel: until the engine commits it
// or fails it by itself, every navigation the page on screen starts is
// refused, with a gesture or not, whenever it comes (a `keyup` as the Return
// that started the load is let go, a `focus` as the keyboard comes back to
// the page, a timer). Only the user's next press into the page gives the page
// its navigations back: a newer act of the user's than the load. The engine
// does not say which frame navigates; the frames of the page on its way out
// lose their navigations too, and a server's redirect of the load goes on.
//
// Refusing cannot save the load, though: the page process cancels the main
// frame's load as the page starts another navigation (or calls
// window.stop()), before the engine asks about that one: a load still being
// decided goes without a word, one under way with a cancelled failure. So
// when the page takes the load down, the view ends the page's process and
// starts the load again (see GtkWebViewImpl): with the page gone nothing can
// take it down again, and no page can spend the load's starts. Only a cancel
// before the load's response is the page's: after it, the engine ends the
// load itself (a 204, a download). A refused navigation never starts the load
// again by itself, and a load with a body (a form sent again) never starts
// again at all: the browser never sends a form twice.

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

  // The shell started a load of `url`, which `start_again` starts anew;
  // `latest_press` numbers the user's latest press into the page then (see
  // UserPresses).
  void begin(std::string url, std::uint64_t latest_press, Start start_again);
  // The load ended: it committed or was given up, or the user stopped or left it.
  void end() {
    url_.reset();
    replaced_.clear();  // gone before the load they gave way to ended
  }
  bool holds() const { return url_.has_value(); }

  enum class Verdict {
    Go,
    Refuse,  // the page's navigation gives way to the user's load
    // A load of the shell's that a later one replaced before the engine
    // asked (a new tab's blank first document as the tab's address goes in):
    // the shell's own and gone, no navigation of the page's. Told apart
    // before anything is refused, each is taken once.
    ShellsReplaced,
  };
  // The engine asks about a navigation to `url`, the user's latest press
  // into the page being `latest_press`; `carries_body`: the request sends a
  // body (a form, or one sent again).
  Verdict decide(std::string_view url, bool redirect, std::uint64_t latest_press, bool carries_body);
  // The engine decided about the response of the main frame's load of `url`.
  void responded(std::string_view url);

  // The main frame's load of `failed_url` failed, or was `cancelled`: true
  // when that was the page taking the user's load down, and the load is to
  // start again over no page. Any other failure of the load ends it.
  bool failed(std::string_view failed_url, bool cancelled);
  // The load vanished without a word: the page process that kept it
  // answered without starting it (`asked_by_page_process`), or a load going
  // elsewhere was given up as slow. True when the page took it down and it is
  // to start again over no page; a load only slow still waits.
  bool vanished(bool asked_by_page_process);
  // Starts the load again (after failed or vanished said so).
  void start_again();

  // Only against the engine's own loops: a page ended cannot spend these.
  static constexpr int kMostStartsAgain = 8;

 private:
  bool may_start_again() const { return url_ && start_again_ && !carries_body_ && starts_again_left_ > 0; }

  std::optional<std::string> url_;
  bool asked_ = false;                // the engine asked about url_
  bool carries_body_ = false;         // the engine's request for it sends a body
  bool responded_ = false;            // the engine decided about its response
  std::deque<std::string> replaced_;  // loads replaced before the engine asked, oldest first
  std::uint64_t press_ = 0;
  Start start_again_;
  int starts_again_left_ = 0;
};

}  // namespace velmorin
