#include "platform/gtk/kept_modifiers.h"

#include <algorithm>

namespace velmorin {

KeptModifiers::Decision KeptModifiers::hand_on_all(Fate fate) {
  Decision decision;
  for (const Kept& kept : kept_) decision.hand_on.push_back(kept.id);
  kept_.clear();
  decision.fate = decision.hand_on.empty() && fate == Fate::Behind ? Fate::PassOn : fate;
  return decision;
}

void KeptModifiers::swallow_release_of(unsigned keycode) {
  if (std::ranges::find(swallowed_, keycode) == swallowed_.end()) swallowed_.push_back(keycode);
}

KeptModifiers::Decision KeptModifiers::key(const Key& key) {
  if (!key.press) {
    // A shortcut's keys come up as they went down: the page's never.
    if (const auto swallowed = std::ranges::find(swallowed_, key.keycode); swallowed != swallowed_.end()) {
      swallowed_.erase(swallowed);
      return {Fate::Swallow, {}, {}};
    }
    if (kept_.empty()) return {};
    const bool of_kept = std::ranges::any_of(kept_, [&](const Kept& k) { return k.press && k.keycode == key.keycode; });
    // A modifier released alone was the page's.
    if (of_kept) return hand_on_all(Fate::Behind);
    // Another key let go meanwhile keeps its place in the line.
    kept_.push_back({key.id, false, key.keycode});
    return {Fate::Keep, {}, {}};
  }
  // Pressed again: its release is the page's again unless this press is a shortcut's.
  std::erase(swallowed_, key.keycode);
  if (kept_.empty()) {
    if (key.shortcut) swallow_release_of(key.keycode);
    if (key.kind != Kind::Keepable) return {};
    kept_.push_back({key.id, true, key.keycode});
    return {Fate::Keep, {}, {}};
  }
  // More modifiers (Ctrl+Shift+…): the key after them decides.
  if (key.kind != Kind::Other) {
    kept_.push_back({key.id, true, key.keycode});
    return {Fate::Keep, {}, {}};
  }
  if (!key.shortcut) return hand_on_all(Fate::Behind);
  swallow_release_of(key.keycode);
  return drop_presses();
}

KeptModifiers::Decision KeptModifiers::drop_presses() {
  Decision decision;
  for (const Kept& kept : kept_) {
    if (kept.press) {
      decision.dropped.push_back(kept.id);
      swallow_release_of(kept.keycode);
    } else {
      decision.hand_on.push_back(kept.id);
    }
  }
  kept_.clear();
  decision.fate = decision.hand_on.empty() ? Fate::PassOn : Fate::Behind;
  return decision;
}

KeptModifiers::Decision KeptModifiers::pointer(bool into_page) {
  return into_page ? hand_on_all(Fate::Behind) : drop_presses();
}

KeptModifiers::Decision KeptModifiers::keyboard_left() {
  return drop_presses();
}

KeptModifiers::Decision KeptModifiers::time_up() {
  return hand_on_all(Fate::PassOn);
}

}  // namespace velmorin
