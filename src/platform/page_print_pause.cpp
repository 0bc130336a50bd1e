#include "platform/page_print_pause.h"

#include <algorithm>

namespace velmorin {

bool PagePrintPause::may_open(Clock::time_point now, std::uint64_t user_inputs, bool asker_acted) {
  if (!paused_until_) return true;
  // The user acted in the page since the cancel, in the frame that asks: the
  // page asks with them. A press into another frame is no act of this one's.
  if (user_inputs != inputs_at_cancel_ && asker_acted) {
    start_over();
    return true;
  }
  return now >= *paused_until_;
}

void PagePrintPause::cancelled(Clock::time_point now, std::uint64_t user_inputs) {
  paused_until_ = now + next_pause_;
  inputs_at_cancel_ = user_inputs;
  next_pause_ = std::min(next_pause_ * 2, kLongestPause);
}

void PagePrintPause::start_over() {
  paused_until_.reset();
  next_pause_ = kFirstPause;
}

}  // namespace velmorin
