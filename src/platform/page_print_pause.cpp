#include "platform/page_print_pause.h"

#include <algorithm>

namespace velmorin {

void PagePrintPause::cancelled(Clock::time_point now) {
  paused_until_ = now + next_pause_;
  next_pause_ = std::min(next_pause_ * 2, kLongestPause);
}

void PagePrintPause::printed() {
  paused_until_.reset();
  next_pause_ = kFirstPause;
}

}  // namespace velmorin
