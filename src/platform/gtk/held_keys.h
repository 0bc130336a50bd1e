#pragma once
// The window's keys before anything inside it sees them, for two reasons.
//
// Keys typed into a window before the field that should take them is ready:
// kept in the order they came, then put back on the display's queue, so that
// they reach whatever has the keyboard focus then as if typed at that moment
// (or handed to the shell instead). Keys that come while earlier ones are on
// their way back queue up behind them: none is lost and none overtakes
// another.
//
// A bare Ctrl, Alt or Super press, kept until the next press says whether it
// begins a browser shortcut (see KeptModifiers); what it decides goes back on
// the queue the same way, and a pointer press into the page waits behind it.

#include <gtk/gtk.h>

#include <deque>
#include <functional>
#include <map>
#include <vector>

#include "platform/gtk/glib_ref.h"
#include "platform/gtk/kept_modifiers.h"

namespace velmorin {

using KeyEventRef = GBoxedRef<GdkEvent, gdk_event_unref>;

class HeldKeys {
 public:
  // `is_shortcut` says whether the window takes a key press as a browser
  // shortcut; `into_page` whether a pointer press or scroll goes to the view
  // that has the keyboard (a kept modifier's own), none when every one does.
  HeldKeys(GtkWidget* window, std::function<bool(GdkEvent*)> is_shortcut,
           std::function<bool(GdkEvent*)> into_page = {});
  ~HeldKeys();
  HeldKeys(const HeldKeys&) = delete;
  HeldKeys& operator=(const HeldKeys&) = delete;

  // Every event of the window, before anything else of the window or inside
  // it sees it: GDK_EVENT_STOP when it is held, kept or put back behind
  // others (it comes round again), GDK_EVENT_PROPAGATE when it goes on now.
  // The release of a press that made a shortcut stops here too.
  gboolean on_event(GdkEvent* event);

  void hold();
  // Hands every kept key on, in order; nothing when none is held.
  void release();
  // Gives the held keys, oldest first, to the caller: none of them reaches
  // the window's webviews. Stops holding, unless `until_keyboard_leaves`:
  // then what is typed next is held too, until keyboard_left.
  std::vector<KeyEventRef> take(bool until_keyboard_leaves);
  // The window lost the keyboard: kept modifiers are dropped with their
  // releases, and keys held until the keyboard left stop being held.
  void keyboard_left();
  bool holding() const { return holding_; }

 private:
  struct Returning {
    GdkEvent* event;  // a reference
    bool decided;     // whether a kept modifier still decides it when it comes round
  };
  static gboolean on_time_up(gpointer self);
  static gboolean on_nothing_waiting(gpointer self);
  gboolean keep_modifiers(GdkEvent* event, bool key);
  gboolean apply(const KeptModifiers::Decision& decision, GdkEvent* event, KeptModifiers::Id id);
  void put_back(GdkEvent* event, bool decided);
  void remember(GdkEvent* event);
  bool seen(GdkEvent* event) const;

  GtkWidget* window_;
  std::function<bool(GdkEvent*)> is_shortcut_;
  std::function<bool(GdkEvent*)> into_page_;
  bool holding_ = false;
  bool until_keyboard_leaves_ = false;
  std::deque<GdkEvent*> held_;       // a reference each
  std::deque<Returning> returning_;  // put back, not come round yet
  KeptModifiers modifiers_;
  std::map<KeptModifiers::Id, KeyEventRef> kept_;
  KeptModifiers::Id next_id_ = 1;
  guint time_up_source_ = 0;
  // The last events let through: the webview hands a press its page left
  // alone back through the window, where it was decided already.
  std::deque<KeyEventRef> passed_;
};

}  // namespace velmorin
