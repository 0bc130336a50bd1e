#pragma once
// Undo and redo typed into a webview. The engine acts on neither key by
// itself; it hands a key press back to the window when neither the page nor
// the engine took it. So the window passes undo and redo presses on to the
// focused webview first (a page's own undo, and its preventDefault, come
// first) and, when the same press comes back from that same webview, asks the
// engine to undo or redo there, if the focus there is in an editable place.
// Nothing a page does reaches another webview: only the press that webview
// was given and handed back makes it act, and only in that webview.

#include <gtk/gtk.h>

#include "platform/gtk/glib_ref.h"

namespace velmorin {

class EditKeys {
 public:
  EditKeys();
  ~EditKeys();
  EditKeys(const EditKeys&) = delete;
  EditKeys& operator=(const EditKeys&) = delete;

  // `press` goes on to `focus`, the window's focused widget.
  void pass_on(GdkEvent* press, GtkWidget* focus, bool redo);
  // Whether `press` is one passed on already, now handed back by the webview
  // (the toolkit runs it through the window once more).
  bool is_handed_back(GdkEvent* press) const;
  // `press` reached the window after the focused widget `focus` let it go.
  void left_alone(GdkEvent* press, GtkWidget* focus);

 private:
  void forget();

  GBoxedRef<GdkEvent, gdk_event_unref> press_;
  GWeakRef webview_;
  bool redo_ = false;
};

}  // namespace velmorin
