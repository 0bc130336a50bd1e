#pragma once
// The fixed steps a page zooms through.

#include <array>

namespace velmorin {

inline constexpr std::array<double, 13> kZoomLevels = {0.5,  0.67, 0.75, 0.8, 0.9, 1.0, 1.1,
                                                       1.25, 1.5,  1.75, 2.0, 2.5, 3.0};

// The factor one step in (+1) or out (−1) from `current`, held at the ends;
// step 0 is 100 %. A factor between the steps counts as 100 %.
double zoom_factor_after(double current, int step);

}  // namespace velmorin
