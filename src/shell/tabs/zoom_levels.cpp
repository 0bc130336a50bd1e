/*
 * Finds the factor's index in kZoomLevels, moves it by the step and clamps it to the table's ends.
 */
#include "shell/tabs/zoom_levels.h"

#include <algorithm>
#include <cmath>

namespace velmorin {

namespace {

// Index of 1.0 in kZoomLevels; it must follow any change to that table.
constexpr int kNeutralLevel = 5;

int level_of(double factor) {
  for (int i = 0; i < static_cast<int>(kZoomLevels.size()); ++i)
    if (std::abs(kZoomLevels[i] - factor) < 0.001) return i;
  return kNeutralLevel;
}

}  // namespace

double zoom_factor_after(double current, int step) {
  if (step == 0) return 1.0;
  const long long last = static_cast<long long>(kZoomLevels.size()) - 1;
  // Added as long long, so a huge step cannot overflow int before the clamp.
  return kZoomLevels[static_cast<std::size_t>(
      std::clamp(level_of(current) + static_cast<long long>(step), 0LL, last))];
}

}  // namespace velmorin
