#include "platform/gtk/held_keys.h"

#include <algorithm>
#include <utility>

namespace velmorin {
namespace {

constexpr std::size_t kPassedRemembered = 16;

bool is_key(GdkEventType type) {
  return type == GDK_KEY_PRESS || type == GDK_KEY_RELEASE;
}

// What may not overtake a kept key: a pointer's press, release or scroll.
bool is_pointer_action(GdkEventType type) {
  return type == GDK_BUTTON_PRESS || type == GDK_BUTTON_RELEASE || type == GDK_SCROLL;
}

// The toolkit may hand an event put back on the queue on as a copy: the same
// event is the same kind of event of the same key or button at the same time.
bool same_event(GdkEvent* a, GdkEvent* b) {
  if (a == b) return true;
  const GdkEventType type = gdk_event_get_event_type(a);
  if (type != gdk_event_get_event_type(b) || gdk_event_get_time(a) != gdk_event_get_time(b) ||
      gdk_event_get_surface(a) != gdk_event_get_surface(b))
    return false;
  if (is_key(type)) return gdk_key_event_get_keycode(a) == gdk_key_event_get_keycode(b);
  if (type == GDK_BUTTON_PRESS || type == GDK_BUTTON_RELEASE)
    return gdk_button_event_get_button(a) == gdk_button_event_get_button(b);
  return type == GDK_SCROLL;
}

KeptModifiers::Kind kind_of(GdkEvent* event) {
  switch (gdk_key_event_get_keyval(event)) {
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R:
    case GDK_KEY_Alt_L:
    case GDK_KEY_Alt_R:
    case GDK_KEY_Meta_L:
    case GDK_KEY_Meta_R:
    case GDK_KEY_Super_L:
    case GDK_KEY_Super_R:
    case GDK_KEY_Hyper_L:
    case GDK_KEY_Hyper_R:
      return KeptModifiers::Kind::Keepable;
    default:
      return gdk_key_event_is_modifier(event) ? KeptModifiers::Kind::Modifier : KeptModifiers::Kind::Other;
  }
}

}  // namespace

HeldKeys::HeldKeys(GtkWidget* window, std::function<bool(GdkEvent*)> is_shortcut,
                   std::function<bool(GdkEvent*)> into_page)
    : window_(window), is_shortcut_(std::move(is_shortcut)), into_page_(std::move(into_page)) {}

HeldKeys::~HeldKeys() {
  if (time_up_source_) g_source_remove(time_up_source_);
  for (GdkEvent* event : held_) gdk_event_unref(event);
  for (const Returning& returning : returning_) gdk_event_unref(returning.event);
}

void HeldKeys::hold() {
  holding_ = true;
  until_keyboard_leaves_ = false;
}

void HeldKeys::keyboard_left() {
  if (std::exchange(until_keyboard_leaves_, false)) holding_ = false;
  // What is typed with the keyboard elsewhere (Alt+Tab) was never the page's.
  apply(modifiers_.keyboard_left(), nullptr, 0);
}

void HeldKeys::release() {
  holding_ = false;
  until_keyboard_leaves_ = false;
  while (!held_.empty()) {
    GdkEvent* event = held_.front();
    held_.pop_front();
    // Kept modifiers among them still wait for the key after them.
    put_back(event, false);
    gdk_event_unref(event);
  }
}

std::vector<KeyEventRef> HeldKeys::take(bool until_keyboard_leaves) {
  holding_ = until_keyboard_leaves;
  until_keyboard_leaves_ = until_keyboard_leaves;
  std::vector<KeyEventRef> taken;
  for (GdkEvent* event : held_) taken.emplace_back(event);
  held_.clear();
  return taken;
}

void HeldKeys::put_back(GdkEvent* event, bool decided) {
  gdk_display_put_event(gtk_widget_get_display(window_), event);
  returning_.push_back({gdk_event_ref(event), decided});
}

void HeldKeys::remember(GdkEvent* event) {
  passed_.emplace_back(gdk_event_ref(event));
  if (passed_.size() > kPassedRemembered) passed_.pop_front();
}

bool HeldKeys::seen(GdkEvent* event) const {
  return std::ranges::any_of(passed_, [event](const KeyEventRef& passed) { return passed.get() == event; });
}

gboolean HeldKeys::on_event(GdkEvent* event) {
  const GdkEventType type = gdk_event_get_event_type(event);
  const bool key = is_key(type);
  if (!key && !is_pointer_action(type)) return GDK_EVENT_PROPAGATE;
  const auto back = std::ranges::find_if(
      returning_, [event](const Returning& kept) { return same_event(kept.event, event); });
  const bool came_round = back != returning_.end();
  if (came_round) {
    const bool decided = back->decided || !key;
    gdk_event_unref(back->event);
    returning_.erase(back);
    if (decided) {
      remember(event);
      return GDK_EVENT_PROPAGATE;
    }
  } else if (seen(event)) {
    return GDK_EVENT_PROPAGATE;
  }
  if (holding_ && key) {
    held_.push_back(gdk_event_ref(event));
    return GDK_EVENT_STOP;
  }
  // Events are still on their way back: this one goes behind them.
  if (!came_round && !returning_.empty()) {
    put_back(event, !key);
    return GDK_EVENT_STOP;
  }
  return keep_modifiers(event, key);
}

gboolean HeldKeys::keep_modifiers(GdkEvent* event, bool key) {
  if (!key) {
    if (gdk_event_get_event_type(event) == GDK_BUTTON_RELEASE) return GDK_EVENT_PROPAGATE;
    return apply(modifiers_.pointer(!into_page_ || into_page_(event)), event, 0);
  }
  const bool press = gdk_event_get_event_type(event) == GDK_KEY_PRESS;
  const KeptModifiers::Id id = next_id_++;
  const KeptModifiers::Key input{id, press, kind_of(event), gdk_key_event_get_keycode(event),
                                 press && is_shortcut_ && is_shortcut_(event)};
  return apply(modifiers_.key(input), event, id);
}

gboolean HeldKeys::apply(const KeptModifiers::Decision& decision, GdkEvent* event, KeptModifiers::Id id) {
  for (KeptModifiers::Id dropped : decision.dropped) kept_.erase(dropped);
  for (KeptModifiers::Id handed : decision.hand_on) {
    const auto kept = kept_.find(handed);
    if (kept == kept_.end()) continue;
    put_back(kept->second.get(), true);
    kept_.erase(kept);
  }
  gboolean result = GDK_EVENT_STOP;
  switch (decision.fate) {
    case KeptModifiers::Fate::PassOn:
      if (event) remember(event);
      result = GDK_EVENT_PROPAGATE;
      break;
    case KeptModifiers::Fate::Keep:
      kept_.emplace(id, gdk_event_ref(event));
      if (!time_up_source_)
        time_up_source_ =
            g_timeout_add(static_cast<guint>(KeptModifiers::kKeptFor.count()), on_time_up, this);
      break;
    case KeptModifiers::Fate::Behind:
      if (event) put_back(event, true);
      break;
    case KeptModifiers::Fate::Swallow:
      break;
  }
  if (!modifiers_.keeping() && time_up_source_) g_source_remove(std::exchange(time_up_source_, 0));
  return result;
}

gboolean HeldKeys::on_time_up(gpointer data) {
  auto* self = static_cast<HeldKeys*>(data);
  // A busy window may not have read the key that came within the half
  // second yet: that key decides first, and the modifier goes on only when
  // nothing the user typed is left waiting.
  self->time_up_source_ = g_idle_add_full(G_PRIORITY_LOW, on_nothing_waiting, self, nullptr);
  return G_SOURCE_REMOVE;
}

gboolean HeldKeys::on_nothing_waiting(gpointer data) {
  auto* self = static_cast<HeldKeys*>(data);
  self->time_up_source_ = 0;
  // A modifier held alone is the page's: it goes on, behind nothing.
  self->apply(self->modifiers_.time_up(), nullptr, 0);
  return G_SOURCE_REMOVE;
}

}  // namespace velmorin
