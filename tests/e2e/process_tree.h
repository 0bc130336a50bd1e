#pragma once
// The test's view of the process tree, read from /proc: the browser's page
// processes and what state they are in.

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace velmorin {

struct ProcessStat {
  std::string name;  // the kernel's name: the first 15 bytes of the program's
  char state = 0;    // 'R', 'S', 'T' (stopped)…
  int parent = 0;
};

// The process's own line of /proc, when it still runs.
std::optional<ProcessStat> process_stat(int pid);

// The ids of the processes below `pid`, at any depth, whose kernel name
// starts with `name`.
std::set<int> descendant_processes(int pid, std::string_view name);

}  // namespace velmorin
