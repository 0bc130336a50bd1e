#pragma once
// Plain geometry and colour values shared by the window and webview interfaces.

#include <cstdint>

namespace velmorin {

struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  double width = 0;
  double height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  // Half-open: a point on the right or bottom edge is outside.
  bool contains(Point p) const { return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// An sRGB colour with alpha, 8 bits per channel.
struct Color {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t alpha = 255;
  friend bool operator==(const Color&, const Color&) = default;
};

// Light, dark or whatever the desktop prefers; used for windows and webviews.
enum class ColorScheme { System, Light, Dark };

}  // namespace velmorin
