#pragma once
// The answers pages' UI-thread side: the entry point for qev addresses.

#include <cstdint>
#include <string>

namespace velmorin {

struct ShellState;

// TODO(answers pages): a qev address shows a placeholder page for now.
void open_qev_address(ShellState& state, std::uint32_t tab_id, const std::string& target);

}  // namespace velmorin
