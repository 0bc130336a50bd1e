#pragma once
// Addresses a later start handed to this instance.

#include <string>
#include <vector>

namespace velmorin {

struct ShellState;

// Product links go to the account page, every other address opens as a new
// tab of the current window; then the window comes to the front.
void open_instance_urls(ShellState& state, const std::vector<std::string>& addresses);

}  // namespace velmorin
