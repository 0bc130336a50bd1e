#pragma once
// Trace events with a target name ("velmorin_storage", "velmorin_qev::client").
// Written to standard error when VELMORIN_TRACE is set: "debug" shows every
// event, any other value warnings only. Silent otherwise.

#include <string_view>

namespace velmorin {

enum class TraceLevel { Debug, Warning };

void trace(TraceLevel level, std::string_view target, std::string_view message);
inline void trace_debug(std::string_view target, std::string_view message) {
  trace(TraceLevel::Debug, target, message);
}
inline void trace_warning(std::string_view target, std::string_view message) {
  trace(TraceLevel::Warning, target, message);
}

}  // namespace velmorin
