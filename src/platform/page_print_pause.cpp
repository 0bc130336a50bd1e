#include "platform/page_print_pause.h"

#include <algorithm>

namespace velmorin {

bool PagePrintPause::may_open(Clock::time_point now, std::uint64_t user_inputs) {
  if (!paused_until_) return true;
  // The user acted in the page since the cancel: the page asks with them.
  if (user_inputs != inputs_at_cancel_) {
    printed();
    return true;
  }
  return now >= *paused_until_;
}

void PagePrintPause::cancelled(Clock::time_point now, std::uint64_t user_inputs) {
  paused_until_ = now + next_pause_;
  inputs_at_cancel_ = user_inputs;
  next_pause_ = std::min(next_pause_ * 2, kLongestPause);
}

void PagePrintPause::printed() {
  paused_until_.reset();
  next_pause_ = kFirstPause;
}

bool SitePrintPauses::may_open(const std::string& site, Clock::time_point now, std::uint64_t user_inputs) {
  const auto found = pauses_.find(site);
  if (found == pauses_.end()) return true;
  const bool open = found->second.may_open(now, user_inputs);
  if (found->second.at_rest()) pauses_.erase(found);
  return open;
}

void SitePrintPauses::cancelled(const std::string& site, Clock::time_point now, std::uint64_t user_inputs) {
  pauses_[site].cancelled(now, user_inputs);
}

void SitePrintPauses::printed(const std::string& site) {
  pauses_.erase(site);
}

}  // namespace velmorin
