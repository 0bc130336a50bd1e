#pragma once
// Which document of a view each piece of the shell's data goes to, apart
// from the engine (see ShellDataChannel).
//
// A view may hold more than one living document of its main frame at a time:
// the one shown and the one it replaced, which the engine keeps for going back
// or has not yet torn down. Each asks with a name of its own. The document
// that said it has just started (or has come back) is the one shown; data
// goes only to it. A question of any other document is answered with "stop",
// never left open or dropped, so no document asks in a loop, and what was
// kept for a document that is no longer shown goes with it.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace velmorin {

struct ShellDataItem {
  std::string channel;
  std::string data;
};

class ShellDataRoutes {
 public:
  using QuestionId = std::uint64_t;
  // The answer to one question: the item, or none when the document asking
  // is not the one shown and must stop asking.
  struct Answer {
    QuestionId question = 0;
    std::optional<ShellDataItem> item;
  };

  // Most items kept for a document that has not asked yet; the oldest go first.
  static constexpr std::size_t kMaxWaiting = 256;

  // `document` asks for its next item; `first` when it has just started or
  // has come back from the engine's cache, which makes it the one shown.
  std::vector<Answer> ask(QuestionId question, const std::string& document, bool first);
  // Data for the document shown: it answers that document's open question,
  // or waits for its next one.
  std::vector<Answer> deliver(ShellDataItem item);

 private:
  std::vector<Answer> serve_waiting();

  std::string shown_;               // empty until a document has asked
  std::optional<QuestionId> open_;  // the shown document's open question
  std::deque<ShellDataItem> waiting_;
};

}  // namespace velmorin
