#include "platform/gtk/user_presses.h"

namespace velmorin {
namespace {

// Shared by every view, on the UI thread.
std::uint64_t next_press() {
  static std::uint64_t last = 0;
  return ++last;
}

}  // namespace

UserPresses::UserPresses(WebKitWebView* view) : presses_(gtk_event_controller_legacy_new()) {
  // Before the page hears of them; never taken from it.
  gtk_event_controller_set_propagation_phase(presses_, GTK_PHASE_CAPTURE);
  g_signal_connect(presses_, "event", G_CALLBACK(on_event), this);
  gtk_widget_add_controller(GTK_WIDGET(view), presses_);
}

UserPresses::~UserPresses() {
  g_signal_handlers_disconnect_by_data(presses_, this);
}

gboolean UserPresses::on_event(GtkEventControllerLegacy*, GdkEvent* event, gpointer data) {
  const GdkEventType type = gdk_event_get_event_type(event);
  const bool user_input = type == GDK_BUTTON_PRESS || type == GDK_TOUCH_END ||
                          (type == GDK_KEY_PRESS && !gdk_key_event_is_modifier(event));
  if (user_input) static_cast<UserPresses*>(data)->latest_ = next_press();
  return FALSE;
}

}  // namespace velmorin
