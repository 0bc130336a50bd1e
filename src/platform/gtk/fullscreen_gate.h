#pragma once
// Whether a view's page may take the full screen. It may not once the
// browser took the screen from it (the user left it, went to the address bar
// or another tab) until the user's next press on the view or a document the
// user asked for (typed, a bookmark, the browser's Reload, Back or Forward, a
// link the user followed), nor while another widget of the window (the
// address bar, the find bar) has the keyboard. A document the refused page
// loaded by itself, without a gesture (its own location.reload() too), is the
// same page asking again: it stays refused.
//
// A refused page is turned down in its own process: the engine's feature is
// off, so its request fails as one without a click does. A document has the
// full screen calls at all by the feature as it stands at the document's
// start (the web-process extension's fullscreen_calls), so the feature is on
// again for every navigation the view goes ahead with, and off again when a
// refused page's own document commits; a request that comes through
// meanwhile is refused at the engine's signal.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>

namespace velmorin {

class FullscreenGate {
 public:
  // Told that the page's element went full screen (true) or left it.
  using TellShell = std::function<void(bool fullscreen)>;
  FullscreenGate(WebKitWebView* view, GtkWindow* window,
                 TellShell tell_shell);  // view and window outlive this
  ~FullscreenGate();
  FullscreenGate(const FullscreenGate&) = delete;
  FullscreenGate& operator=(const FullscreenGate&) = delete;

  // The browser took the full screen from the page.
  void refuse_until_pressed();
  // A navigation of the view's page or one of its frames goes ahead: the
  // document it makes is given the feature.
  void navigation_allowed();
  // The main frame committed a new document. One the user asked for starts
  // unrefused; one the page before it loaded by itself (`loaded_by_the_page`:
  // with no gesture, or a step of its own through the history) keeps what
  // that page had.
  void document_committed(bool loaded_by_the_page);
  // Whether the page's request for the full screen may go ahead now.
  bool allows() const { return !refused_ && !keyboard_elsewhere(); }

 private:
  static gboolean on_pointer_event(GtkEventControllerLegacy*, GdkEvent* event, gpointer self);
  static gboolean on_enter_fullscreen(WebKitWebView*, gpointer self);
  static gboolean on_leave_fullscreen(WebKitWebView*, gpointer self);
  bool keyboard_elsewhere() const;
  void set_feature(bool on);

  WebKitWebView* view_;
  GtkWindow* window_;
  TellShell tell_shell_;
  GtkEventController* presses_;  // owned by the view
  bool refused_ = false;
};

}  // namespace velmorin
