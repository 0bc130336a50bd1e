#pragma once
// Site brand colours a QEV page may use: only those legible against both themes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmorin {

struct RgbColor {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;

  friend bool operator==(const RgbColor&, const RgbColor&) = default;
};

// "#rgb", "#rgba", "#rrggbb" or "#rrggbbaa" (either case; alpha ignored), else none.
// The caller trims first.
std::optional<RgbColor> parse_hex_color(std::string_view text);

// Steps through `colors` from `position` and gives the next usable brand colour
// as a trimmed copy (relative luminance between 0.08 and 0.85), advancing
// `position` past it; none when the list is exhausted.
std::optional<std::string> next_usable_brand_color(std::span<const std::string> colors,
                                                   std::size_t& position);

}  // namespace velmorin
