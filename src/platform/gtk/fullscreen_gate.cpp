#include "platform/gtk/fullscreen_gate.h"

#include <utility>

#include "platform/gtk/window_keyboard.h"

namespace velmorin {

FullscreenGate::FullscreenGate(WebKitWebView* view, GtkWindow* window, TellShell tell_shell)
    : view_(view),
      window_(window),
      tell_shell_(std::move(tell_shell)),
      presses_(gtk_event_controller_legacy_new()) {
  // Only the pointer's own presses reach the view's controllers: nothing a
  // page does in its document makes one. In the capture phase, the press is
  // seen before the engine hands it to the page.
  gtk_event_controller_set_propagation_phase(presses_, GTK_PHASE_CAPTURE);
  g_signal_connect(presses_, "event", G_CALLBACK(on_pointer_event), this);
  gtk_widget_add_controller(GTK_WIDGET(view_), presses_);
  g_signal_connect(view_, "enter-fullscreen", G_CALLBACK(on_enter_fullscreen), this);
  g_signal_connect(view_, "leave-fullscreen", G_CALLBACK(on_leave_fullscreen), this);
}

FullscreenGate::~FullscreenGate() {
  g_signal_handlers_disconnect_by_data(presses_, this);
  g_signal_handlers_disconnect_by_data(view_, this);
}

// The engine itself puts the window into fullscreen and back; the shell
// hears about it to lay the window out. A refused page is mostly turned
// down in its own process; one that gets through keeps its element full
// screen inside the view only: the window and the keys stay where they are.
gboolean FullscreenGate::on_enter_fullscreen(WebKitWebView*, gpointer data) {
  auto* self = static_cast<FullscreenGate*>(data);
  if (!self->allows()) return TRUE;
  self->tell_shell_(true);
  return FALSE;
}

gboolean FullscreenGate::on_leave_fullscreen(WebKitWebView*, gpointer data) {
  static_cast<FullscreenGate*>(data)->tell_shell_(false);
  return FALSE;
}

void FullscreenGate::refuse_until_pressed() {
  refused_ = true;
  set_feature(false);
}

void FullscreenGate::navigation_allowed() {
  set_feature(true);
}

void FullscreenGate::document_committed(bool loaded_by_the_page) {
  if (!loaded_by_the_page) refused_ = false;
  set_feature(!refused_);
}

gboolean FullscreenGate::on_pointer_event(GtkEventControllerLegacy*, GdkEvent* event, gpointer data) {
  if (gdk_event_get_event_type(event) != GDK_BUTTON_PRESS) return FALSE;
  auto* self = static_cast<FullscreenGate*>(data);
  self->refused_ = false;
  self->set_feature(true);
  return FALSE;  // observe only
}

bool FullscreenGate::keyboard_elsewhere() const {
  return keyboard_elsewhere_in_window(window_, view_);
}

// The page's process hears of the change before any input or navigation
// the view hands it after.
void FullscreenGate::set_feature(bool on) {
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  if (webkit_settings_get_enable_fullscreen(settings) != on)
    webkit_settings_set_enable_fullscreen(settings, on);
}

}  // namespace velmorin
