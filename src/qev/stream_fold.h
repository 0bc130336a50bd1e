#pragma once
// Folding a streamed QEV answer (newline-delimited JSON, one event a line)
// into one QevResponse while it arrives.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "qev/records.h"

namespace velmorin::qev {

// Sees the growing answer after each text delta and block; called on the
// reading thread between two lines.
using ProgressCallback = std::function<void(const QevResponse&)>;

inline constexpr std::size_t kMaxStreamLineBytes = 1u << 20;

class StreamFolder {
 public:
  StreamFolder(std::string query_id, ProgressCallback progress);

  // Takes the next bytes of the body. True once the "done" event has arrived;
  // whatever follows it is never looked at.
  Result<bool> feed(std::string_view bytes);
  // The body has ended: the last line without a line feed is read, and the
  // answer is complete only when "done" has arrived.
  Result<QevResponse> finish();

  bool done() const { return done_; }
  // The answer so far; complete once done() holds.
  QevResponse take_answer() { return std::move(answer_); }

 private:
  Status take_line(std::string_view line);

  QevResponse answer_;
  ProgressCallback progress_;
  std::string partial_line_;
  bool done_ = false;
};

}  // namespace velmorin::qev
