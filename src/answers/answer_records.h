#pragma once
// Records of the answers pages that travel in user events and tab state.

#include <string>

namespace velmorin {

// The outcome of a failed name lookup. TODO(answers lookup): the registry
// record and the failure travel here once the lookup exists.
struct QevLookup {
  enum Kind { NoRecord, NotAnswering, RegistryUnreachable } kind = NoRecord;
};

// One question and its answer on a conversation page.
struct QevTurn {
  std::string question;
  std::string html;
  std::string answer;
};

}  // namespace velmorin
