#pragma once
// The user's presses into a view's page: a button press, a touch's end or a
// key other than a bare modifier, seen in the capture phase before the page
// hears of them, so that nothing a page does in its document makes one and
// the page can never take one away.
//
// Each press takes the next number of one serial that every view shares: a
// number a tab or the shell remembered (the press that gave a page its new
// tab, the count around a cancelled print dialog) never comes back as a press
// into a view made later, as a count of each view's own would.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdint>

namespace velmorin {

class UserPresses {
 public:
  explicit UserPresses(WebKitWebView* view);  // the view outlives this
  ~UserPresses();
  UserPresses(const UserPresses&) = delete;
  UserPresses& operator=(const UserPresses&) = delete;

  // The number of the latest press into the page; 0 before the first. Equal
  // numbers come of the same act of the user's.
  std::uint64_t latest() const { return latest_; }
  // Whether the user pressed into the page since the last press taken as an
  // act (act_taken), or since the view was made.
  bool pressed_since_act() const { return latest_ != acted_on_; }
  // The latest press made an act of the page's the user's own.
  void act_taken() { acted_on_ = latest_; }

 private:
  static gboolean on_event(GtkEventControllerLegacy*, GdkEvent* event, gpointer self);

  GtkEventController* presses_;  // owned by the view
  std::uint64_t latest_ = 0;
  std::uint64_t acted_on_ = 0;
};

}  // namespace velmorin
