/*
 * Cuts the arriving bytes of a streamed reply into lines, parses each line that isn't blank as an
 * event and folds it into one growing answer. The caller passes chunks to feed until it returns
 * true, or calls finish when the body ends first. A line cut off by the end of a chunk waits in a
 * buffer for the next one. The answer is moved out when taken, so it should be taken once, at the
 * end.
 */
#include "qev/stream_fold.h"

#include <fmt/format.h>

#include "base/unicode.h"

namespace velmorin::qev {
namespace {

constexpr std::string_view kReading = "reading the QEV stream";

// Deltas that follow each other share one block: "Hel" and "lo" end as a single "Hello". A text
// block that came as a block event is extended in the same way, and after any other kind of block
// a new one is started.
void append_text(QevResponse& answer, std::string delta) {
  if (!answer.blocks.empty())
    if (auto* last = std::get_if<TextBlock>(&answer.blocks.back())) {
      last->text += delta;
      return;
    }
  answer.blocks.emplace_back(TextBlock{std::move(delta)});
}

}  // namespace

StreamFolder::StreamFolder(std::string query_id, ProgressCallback progress) : progress_(std::move(progress)) {
  answer_.type = "response";
  answer_.id = std::move(query_id);
}

Status StreamFolder::take_line(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  // Checked on the whole line and not on each chunk, since a character of several bytes may be
  // split between two chunks.
  if (!is_valid_utf8(line))
    return with_context(Error{"stream data did not contain valid UTF-8", {}, ErrorKind::Decode, 0},
                        std::string(kReading));
  line = trim_unicode_whitespace(line);
  if (line.empty()) return ok();
  auto event = VELMORIN_TRY_CONTEXT(deserialize_stream_event(line), "parsing a QEV stream event");

  if (auto* start = std::get_if<stream_event::Start>(&event)) {
    if (start->intent) answer_.intent = std::move(start->intent);
  } else if (auto* text = std::get_if<stream_event::Text>(&event)) {
    append_text(answer_, std::move(text->delta));
    if (progress_) progress_(answer_);
  } else if (auto* block = std::get_if<stream_event::Block>(&event)) {
    answer_.blocks.push_back(std::move(block->block));
    if (progress_) progress_(answer_);
  } else if (auto* done = std::get_if<stream_event::Done>(&event)) {
    // Without an intent in this event the one from the start event stays, whereas the suggestions
    // are replaced in either case.
    if (done->intent) answer_.intent = std::move(done->intent);
    answer_.suggestions = std::move(done->suggestions);
    done_ = true;
  } else if (auto* error = std::get_if<stream_event::Error>(&event)) {
    return fail(fmt::format("the site reported an error: {}", error->message));
  }
  return ok();
}

Result<bool> StreamFolder::feed(std::string_view bytes) {
  while (!done_ && !bytes.empty()) {
    std::size_t end = bytes.find('\n');
    if (end == std::string_view::npos) {
      // Leaving the loop with bytes still unread is the sign of an overlong line, which the code
      // after the loop turns into an error.
      if (partial_line_.size() + bytes.size() > kMaxStreamLineBytes) break;
      partial_line_ += bytes;
      return false;
    }
    Status taken = ok();
    if (partial_line_.empty()) {
      if (end > kMaxStreamLineBytes) break;
      // A line that lies whole within the chunk is read in place, without a copy into the buffer.
      taken = take_line(bytes.substr(0, end));
    } else {
      if (partial_line_.size() + end > kMaxStreamLineBytes) break;
      partial_line_ += bytes.substr(0, end);
      taken = take_line(partial_line_);
      // Cleared only after take_line has returned, because the line it reads is a view into this
      // buffer.
      partial_line_.clear();
    }
    if (!taken) return std::unexpected(taken.error());
    bytes.remove_prefix(end + 1);
  }
  // Tested before the leftover bytes, so that data after the "done" line isn't mistaken for an
  // overlong line.
  if (done_) return true;
  if (bytes.empty()) return false;
  return with_context(
      Error{fmt::format("a line is longer than {} bytes", kMaxStreamLineBytes), {}, ErrorKind::Decode, 0},
      std::string(kReading));
}

Result<QevResponse> StreamFolder::finish() {
  if (!done_ && !partial_line_.empty()) {
    // feed has already held this remainder to the line limit, so it needs no second length check.
    std::string last = std::move(partial_line_);
    partial_line_.clear();
    VELMORIN_TRY(take_line(last));
  }
  if (!done_) return fail("the QEV stream ended before the answer was complete");
  return take_answer();
}

}  // namespace velmorin::qev
