/*
 * Picks brand colours by brightness: each candidate is trimmed, parsed to RGB and reduced to one
 * relative luminance, and those too dark or too light are passed over.
 */
#include "pages/brand_colors.h"

#include "base/encoding.h"

#include <cmath>

#include "base/unicode.h"

namespace velmorin {
namespace {


// Undoes the sRGB transfer curve, which is linear near black and a power above it; 0 maps to 0 and
// 255 to 1.
double linear_channel(std::uint8_t byte) {
  double v = byte / 255.0;
  return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double relative_luminance(RgbColor c) {
  return 0.2126 * linear_channel(c.red) + 0.7152 * linear_channel(c.green) + 0.0722 * linear_channel(c.blue);
}

}  // namespace

std::optional<RgbColor> parse_hex_color(std::string_view text) {
  if (text.empty() || text.front() != '#') return std::nullopt;
  std::string_view digits = text.substr(1);
  for (char c : digits)
    if (hex_digit_value(c) < 0) return std::nullopt;
  // Multiplying by 17 doubles the digit: "8" is 8 * 17 = 136, the same as "88".
  auto one = [&](std::size_t i) { return static_cast<std::uint8_t>(hex_digit_value(digits[i]) * 17); };
  auto two = [&](std::size_t i) {
    return static_cast<std::uint8_t>(hex_digit_value(digits[i]) * 16 + hex_digit_value(digits[i + 1]));
  };
  // The size includes the "#", so 4 and 5 are the short forms.
  switch (text.size()) {
    case 4:
    case 5:
      return RgbColor{one(0), one(1), one(2)};
    case 7:
    case 9:
      return RgbColor{two(0), two(2), two(4)};
    default:
      return std::nullopt;
  }
}

std::optional<std::string> next_usable_brand_color(std::span<const std::string> colors,
                                                   std::size_t& position) {
  while (position < colors.size()) {
    // `position` moves on before the entry is judged, so rejected entries are not seen again by a
    // later call. "#fff" (1.0) is skipped and "#f00" (0.2126) is returned.
    std::string_view trimmed = trim_unicode_whitespace(colors[position++]);
    auto color = parse_hex_color(trimmed);
    if (!color) continue;
    double luminance = relative_luminance(*color);
    if (luminance >= 0.08 && luminance <= 0.85) return std::string(trimmed);
  }
  return std::nullopt;
}

}  // namespace velmorin
