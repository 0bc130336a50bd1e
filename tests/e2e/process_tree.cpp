/*
 * Takes a snapshot of the numeric directories in /proc, then follows parent ids down from one
 * process and keeps the descendants whose name has the given prefix.
 */
#include "process_tree.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

namespace velmorin {

std::optional<ProcessStat> process_stat(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(in, stat);
  // "pid (name) state ppid ...": the name may hold spaces and parentheses.
  const auto open = stat.find('(');
  // Searching from the end keeps a name whole: "7 (a) b) S 1" gives "a) b".
  const auto close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
  ProcessStat parsed{stat.substr(open + 1, close - open - 1)};
  if (std::sscanf(stat.c_str() + close + 1, " %c %d", &parsed.state, &parsed.parent) != 2) return std::nullopt;
  return parsed;
}

std::set<int> descendant_processes(int pid, std::string_view name) {
  std::map<int, ProcessStat> processes;
  std::error_code error;
  for (const auto& dir : std::filesystem::directory_iterator("/proc", error)) {
    const std::string id = dir.path().filename().string();
    if (id.empty() || !std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    // A process that ended since the listing gives no stat and is skipped.
    if (auto stat = process_stat(std::stoi(id))) processes[std::stoi(id)] = std::move(*stat);
  }
  std::set<int> below{pid};
  // Ids go in ascending order, so one pass can miss a child numbered below its parent: with 9
  // under 5 and 7 under 9, 7 joins on the second pass.
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [id, stat] : processes)
      if (below.contains(stat.parent) && below.insert(id).second) grew = true;
  }
  std::set<int> found;
  for (const int id : below)
    if (id != pid && processes[id].name.starts_with(name)) found.insert(id);
  return found;
}

}  // namespace velmorin
