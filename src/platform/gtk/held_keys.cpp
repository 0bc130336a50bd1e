#include "platform/gtk/held_keys.h"

#include <algorithm>

namespace velmorin {
namespace {

// The toolkit may hand a key put back on the queue on as a copy: the same
// key is the same kind of event of the same key at the same time.
bool same_key(GdkEvent* a, GdkEvent* b) {
  return a == b || (gdk_event_get_event_type(a) == gdk_event_get_event_type(b) &&
                    gdk_event_get_time(a) == gdk_event_get_time(b) &&
                    gdk_key_event_get_keycode(a) == gdk_key_event_get_keycode(b) &&
                    gdk_event_get_surface(a) == gdk_event_get_surface(b));
}

}  // namespace

HeldKeys::HeldKeys(GtkWidget* window) : window_(window), controller_(gtk_event_controller_legacy_new()) {
  gtk_event_controller_set_propagation_phase(controller_, GTK_PHASE_CAPTURE);
  g_signal_connect(controller_, "event", G_CALLBACK(on_event), this);
  gtk_widget_add_controller(window_, controller_);
}

HeldKeys::~HeldKeys() {
  g_signal_handlers_disconnect_by_data(controller_, this);
  for (GdkEvent* event : held_) gdk_event_unref(event);
  for (GdkEvent* event : returning_) gdk_event_unref(event);
}

void HeldKeys::hold() {
  holding_ = true;
}

void HeldKeys::release() {
  holding_ = false;
  while (!held_.empty()) {
    GdkEvent* event = held_.front();
    held_.pop_front();
    put_back(event);
    gdk_event_unref(event);
  }
}

void HeldKeys::put_back(GdkEvent* event) {
  gdk_display_put_event(gtk_widget_get_display(window_), event);
  returning_.push_back(gdk_event_ref(event));
}

gboolean HeldKeys::on_event(GtkEventControllerLegacy*, GdkEvent* event, gpointer data) {
  auto* self = static_cast<HeldKeys*>(data);
  const GdkEventType type = gdk_event_get_event_type(event);
  if (type != GDK_KEY_PRESS && type != GDK_KEY_RELEASE) return GDK_EVENT_PROPAGATE;
  const auto back =
      std::ranges::find_if(self->returning_, [event](GdkEvent* kept) { return same_key(kept, event); });
  if (back != self->returning_.end()) {
    gdk_event_unref(*back);
    self->returning_.erase(back);
    return GDK_EVENT_PROPAGATE;
  }
  if (self->holding_) {
    self->held_.push_back(gdk_event_ref(event));
    return GDK_EVENT_STOP;
  }
  // Kept keys are still on their way: this one goes behind them.
  if (!self->returning_.empty()) {
    self->put_back(event);
    return GDK_EVENT_STOP;
  }
  return GDK_EVENT_PROPAGATE;
}

}  // namespace velmorin
