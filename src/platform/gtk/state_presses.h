#pragma once
// Whether the user pressed into the page while the main frame's current
// state was on screen: a document since it committed, or a state of its own
// the page moved to since that move. A page may leave a state long after
// the user's act in it, once the engine no longer counts the act as a
// gesture (a handler that moves on a while after the click, a timer); the
// act still makes that state one the user worked in.

#include <cstdint>

#include "platform/gtk/user_presses.h"

namespace velmorin {

class StatePresses {
 public:
  explicit StatePresses(const UserPresses& presses) : presses_(presses) {}  // presses outlives this

  // Another state is on screen from now on: the presses so far were made in
  // the ones before it.
  void shown() { shown_at_ = presses_.latest(); }
  // The user pressed into the page since the state on screen was shown.
  bool acted_on() const { return presses_.latest() != shown_at_; }

 private:
  const UserPresses& presses_;
  std::uint64_t shown_at_ = 0;
};

}  // namespace velmorin
