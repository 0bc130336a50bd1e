#pragma once
// The user's presses into a view's page, seen in the capture phase before the
// page hears of them, so that nothing a page does in its document makes one
// and the page can never take one away.
//
// An act of the user's in the page is a button press, a touch's end or a key
// press other than Escape (the browser's too) and a bare modifier; a release
// is never one. The page gets a key's release only when it got the key's
// press: a release whose press went to the address bar, the find bar, a
// dialog, a menu or another program is stopped here, for the engine takes any
// key event given to a page, a release too, as the page's user gesture.
// Likewise a press the display repeats of a key held since it went down
// elsewhere in the window (Return held from the address bar as the page
// takes the keyboard) is stopped here, and so is its release: the engine
// would take each repeat for a press of the user's into the page.
//
// Each act takes the next number of one serial that every view shares: a
// number a tab or the shell remembered (the press that gave a page its new
// tab, the count around a cancelled print dialog) never comes back as a press
// into a view made later, as a count of each view's own would.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <chrono>
#include <cstdint>
#include <set>

#include "platform/gtk/keys_down.h"

namespace velmorin {

class UserPresses {
 public:
  // `window_keys` are those down in the view's window, which outlives this
  // as the view does; none for a document of the browser's own, whose keys
  // are all the user's.
  UserPresses(WebKitWebView* view, const KeysDown* window_keys);
  ~UserPresses();
  UserPresses(const UserPresses&) = delete;
  UserPresses& operator=(const UserPresses&) = delete;

  // The number of the latest press into the page; 0 before the first. Equal
  // numbers come of the same act of the user's.
  std::uint64_t latest() const { return latest_; }
  // The number of the latest of them that was a click or a touch; 0 before
  // the first.
  std::uint64_t latest_click() const { return latest_click_; }
  // How long the latest press came before the latest input the page was
  // given (a press or a release), whose gesture a request of the page's may
  // carry; the longest time before the first press. Measured at the input,
  // not at the request: a busy machine may take seconds to bring the request.
  std::chrono::milliseconds latest_age_at_last_input() const;
  // Whether the user pressed into the page since the last press taken as an
  // act (act_taken), or since the view was made.
  bool pressed_since_act() const { return latest_ != acted_on_; }
  // The latest press made an act of the page's the user's own.
  void act_taken() { acted_on_ = latest_; }

 private:
  static gboolean on_event(GtkEventControllerLegacy*, GdkEvent* event, gpointer self);
  static void on_keyboard_left(GtkEventControllerFocus*, gpointer self);
  void note_act();
  void note_input() { last_input_at_ = std::chrono::steady_clock::now(); }

  WebKitWebView* view_;
  const KeysDown* window_keys_;
  GtkEventController* presses_;  // owned by the view
  GtkEventController* focus_;    // owned by the view
  std::uint64_t latest_ = 0;
  std::uint64_t latest_click_ = 0;
  std::uint64_t acted_on_ = 0;
  std::chrono::steady_clock::time_point latest_at_;
  std::chrono::steady_clock::time_point last_input_at_;
  // The hardware keys pressed into the page and not released since.
  std::set<guint> keys_down_;
};

}  // namespace velmorin
