/*
 * Keeps at most one word out: take() fills the slot, the first print reads its activation and
 * marks it printed, and done() or a different page empties it.
 */
#include "platform/print_words.h"

namespace velmorin {

bool PrintWords::take(std::uint64_t page, std::uint64_t word, bool frame_acted) {
  if (out_) return false;
  out_ = Out{page, word, frame_acted};
  return true;
}

bool PrintWords::print_arrives() {
  if (!out_ || out_->printed) return false;
  out_->printed = true;
  return out_->frame_acted;
}

void PrintWords::done(std::uint64_t page, std::uint64_t word) {
  if (out_ && out_->page == page && out_->word == word) out_.reset();
}

void PrintWords::page_is(std::uint64_t page) {
  if (out_ && out_->page != page) out_.reset();
}

}  // namespace velmorin
