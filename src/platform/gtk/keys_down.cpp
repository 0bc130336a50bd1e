#include "platform/gtk/keys_down.h"

#include <algorithm>

namespace velmorin {

void KeysDown::heard(GdkEvent* event) {
  const guint32 time = gdk_event_get_time(event);
  Key& key = keys_[gdk_key_event_get_keycode(event)];
  switch (gdk_event_get_event_type(event)) {
    case GDK_KEY_PRESS:
      if (key.down || time <= key.released_at) return;
      key.down = true;
      key.pressed_at = time;
      return;
    case GDK_KEY_RELEASE:
      key.down = false;
      key.released_at = std::max(key.released_at, time);
      return;
    default:
      return;
  }
}

bool KeysDown::repeats(GdkEvent* press) const {
  const auto key = keys_.find(gdk_key_event_get_keycode(press));
  return key != keys_.end() && key->second.down && key->second.pressed_at != gdk_event_get_time(press);
}

}  // namespace velmorin
