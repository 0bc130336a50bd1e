#include "base/trace.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace velmorin {

void trace(TraceLevel level, std::string_view target, std::string_view message) {
  static const char* setting = std::getenv("VELMORIN_TRACE");
  if (!setting) return;
  bool debug = std::string_view(setting) == "debug";
  if (level == TraceLevel::Debug && !debug) return;
  std::string line = std::string(level == TraceLevel::Debug ? "DEBUG " : "WARN ") + std::string(target) + ": " +
                     std::string(message) + "\n";
  std::fputs(line.c_str(), stderr);
}

}  // namespace velmorin
