#pragma once
// Keys typed into a window before the field that should take them is ready:
// kept in the order they came, then put back on the display's queue, so that
// they reach whatever has the keyboard focus then as if typed at that moment.
// Keys that come while earlier ones are on their way back queue up behind
// them: none is lost and none overtakes another.

#include <gtk/gtk.h>

#include <deque>

namespace velmorin {

class HeldKeys {
 public:
  // Watches the window's key presses and releases before anything inside it
  // sees them (add it before the window's other key controllers).
  explicit HeldKeys(GtkWidget* window);
  ~HeldKeys();
  HeldKeys(const HeldKeys&) = delete;
  HeldKeys& operator=(const HeldKeys&) = delete;

  void hold();
  // Hands every kept key on, in order; nothing when none is held.
  void release();

 private:
  static gboolean on_event(GtkEventControllerLegacy*, GdkEvent* event, gpointer self);
  void put_back(GdkEvent* event);

  GtkWidget* window_;
  GtkEventController* controller_;
  bool holding_ = false;
  std::deque<GdkEvent*> held_;       // a reference each
  std::deque<GdkEvent*> returning_;  // put back, not come round yet; a reference each
};

}  // namespace velmorin
