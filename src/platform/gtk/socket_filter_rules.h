#pragma once
// WebSocket handshakes never pass the page process's request hook, so the
// filter's rules reach them as the engine's own content rule list: one
// blocking rule per listed host or path rule, for WebSocket loads of another
// site than the page's.

#include <string>

#include "platform/request_filter.h"

namespace velmorin {

// The rule list in the engine's JSON form; "[]" for no rules.
std::string socket_filter_rule_list(const RequestFilterRules& rules);

}  // namespace velmorin
