#pragma once
// The answers pages' UI-thread side: the entry point for qev addresses.

#include <cstdint>
#include <string>

namespace velmorin {

struct ShellState;

// TODO(answers pages): a qev address shows a placeholder page for now.
void open_qev_address(ShellState& state, std::uint32_t tab_id, const std::string& target);

// Looks an answers name up in the registry for the tab; with the fallback a
// failed lookup may end in a web search. TODO(answers lookup): the lookup
// thread; for now the tab only records the lookup.
void start_qev_lookup(ShellState& state, std::uint32_t tab_id, const std::string& name, bool search_fallback);

}  // namespace velmorin
