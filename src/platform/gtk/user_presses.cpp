#include "platform/gtk/user_presses.h"

namespace velmorin {
namespace {

// Shared by every view, on the UI thread.
std::uint64_t next_press() {
  static std::uint64_t last = 0;
  return ++last;
}

// Escape is the browser's as much as the page's (it leaves full screen,
// closes a bar) and a modifier alone asks for nothing: neither is an act.
bool is_act(GdkEvent* key_press) {
  return !gdk_key_event_is_modifier(key_press) && gdk_key_event_get_keyval(key_press) != GDK_KEY_Escape;
}

}  // namespace

UserPresses::UserPresses(WebKitWebView* view, const KeysDown* window_keys)
    : view_(view),
      window_keys_(window_keys),
      presses_(gtk_event_controller_legacy_new()),
      focus_(gtk_event_controller_focus_new()) {
  // Before the page hears of them; never taken from it.
  gtk_event_controller_set_propagation_phase(presses_, GTK_PHASE_CAPTURE);
  g_signal_connect(presses_, "event", G_CALLBACK(on_event), this);
  gtk_widget_add_controller(GTK_WIDGET(view), presses_);
  g_signal_connect(focus_, "leave", G_CALLBACK(on_keyboard_left), this);
  gtk_widget_add_controller(GTK_WIDGET(view), focus_);
}

UserPresses::~UserPresses() {
  g_signal_handlers_disconnect_by_data(presses_, this);
  g_signal_handlers_disconnect_by_data(focus_, this);
}

std::chrono::milliseconds UserPresses::latest_age_at_last_input() const {
  if (latest_ == 0) return std::chrono::milliseconds::max();
  return std::chrono::duration_cast<std::chrono::milliseconds>(last_input_at_ - latest_at_);
}

gboolean UserPresses::on_event(GtkEventControllerLegacy*, GdkEvent* event, gpointer data) {
  auto* self = static_cast<UserPresses*>(data);
  // What goes to a menu of the view's own (its pop-up surface) passes
  // through here on its way there: it is not the page's.
  GtkNative* native = gtk_widget_get_native(GTK_WIDGET(self->view_));
  if (!native || gdk_event_get_surface(event) != gtk_native_get_surface(native)) return GDK_EVENT_PROPAGATE;
  switch (gdk_event_get_event_type(event)) {
    case GDK_KEY_PRESS:
      // A key held since its press went into the page repeats there; one
      // held since it went down elsewhere is still not the page's.
      if (self->window_keys_ && !self->keys_down_.contains(gdk_key_event_get_keycode(event)) &&
          self->window_keys_->repeats(event))
        return GDK_EVENT_STOP;
      self->keys_down_.insert(gdk_key_event_get_keycode(event));
      if (is_act(event)) self->note_act();
      self->note_input();
      return GDK_EVENT_PROPAGATE;
    case GDK_KEY_RELEASE:
      if (!self->keys_down_.erase(gdk_key_event_get_keycode(event))) return GDK_EVENT_STOP;
      self->note_input();
      return GDK_EVENT_PROPAGATE;
    case GDK_BUTTON_PRESS:
    case GDK_TOUCH_END:
      self->note_act();
      self->latest_click_ = self->latest_;
      self->note_input();
      return GDK_EVENT_PROPAGATE;
    case GDK_BUTTON_RELEASE:
      self->note_input();
      return GDK_EVENT_PROPAGATE;
    default:
      return GDK_EVENT_PROPAGATE;
  }
}

void UserPresses::note_act() {
  latest_ = next_press();
  latest_at_ = std::chrono::steady_clock::now();
}

void UserPresses::on_keyboard_left(GtkEventControllerFocus*, gpointer data) {
  // The releases of the keys held as the keyboard left go elsewhere; should
  // one still come here after the keyboard is back, it was not typed here.
  static_cast<UserPresses*>(data)->keys_down_.clear();
}

}  // namespace velmorin
