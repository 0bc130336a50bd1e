#include "platform/gtk/edit_keys.h"

#include <webkit/webkit.h>

namespace velmorin {

EditKeys::EditKeys() {
  g_weak_ref_init(&webview_, nullptr);
}

EditKeys::~EditKeys() {
  g_weak_ref_clear(&webview_);
}

void EditKeys::forget() {
  press_.reset();
  g_weak_ref_set(&webview_, nullptr);
}

void EditKeys::pass_on(GdkEvent* press, GtkWidget* focus, bool redo) {
  forget();
  if (!press || !focus || !WEBKIT_IS_WEB_VIEW(focus)) return;
  press_.reset(gdk_event_ref(press));
  g_weak_ref_set(&webview_, focus);
  redo_ = redo;
}

bool EditKeys::is_handed_back(GdkEvent* press) const {
  return press && press == press_.get();
}

void EditKeys::left_alone(GdkEvent* press, GtkWidget* focus) {
  if (!is_handed_back(press)) return;
  g_autoptr(GObject) webview = static_cast<GObject*>(g_weak_ref_get(&webview_));
  forget();
  // Handed back by the webview it was given to, which still has the focus.
  if (!webview || webview != G_OBJECT(focus)) return;
  WebKitWebView* view = WEBKIT_WEB_VIEW(webview);
  // The engine pastes only where the focus is editable: a field, an
  // editable element, in the page or any of its frames.
  WebKitEditorState* editor = webkit_web_view_get_editor_state(view);
  if (!editor || !webkit_editor_state_is_paste_available(editor)) return;
  webkit_web_view_execute_editing_command(view,
                                          redo_ ? WEBKIT_EDITING_COMMAND_REDO : WEBKIT_EDITING_COMMAND_UNDO);
}

}  // namespace velmorin
