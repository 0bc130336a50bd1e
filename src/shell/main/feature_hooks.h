#pragma once
// Hands the answers and account entry points to the rooms below them.

namespace velmorin {

struct ShellState;

void install_feature_hooks(ShellState& state);

}  // namespace velmorin
