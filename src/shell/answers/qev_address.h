#pragma once
// What the shell needs of the answers protocol, until its shell side is built:
// the records the answers events carry and the entry point for qev addresses.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmorin {

struct ShellState;

struct QevEndpoint {
  std::string ip;
  std::optional<std::string> sni;
  std::optional<std::string> pin;
};

// A site's registry listing as the tab keeps it.
struct QevListing {
  std::string status;
  std::optional<std::string> badge;
};

// The outcome of a failed name lookup. TODO(answers lookup): the registry
// record and the failure travel here once the lookup exists.
struct QevLookup {
  enum Kind { NoRecord, NotAnswering, RegistryUnreachable } kind = NoRecord;
};

struct QevTurn {
  std::string question;
  std::string html;
  std::string answer;
};

// TODO(answers pages): a qev address shows a placeholder page for now.
void open_qev_address(ShellState& state, std::uint32_t tab_id, const std::string& target);

}  // namespace velmorin
