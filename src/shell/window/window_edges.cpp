/*
 * Decides whether a resize may start: a name is parsed to an edge, the asking webview is checked
 * against the edges it may use, and the pointer's position is checked against the window's
 * rectangle. The functions are independent and keep no state.
 */
#include "shell/window/window_edges.h"

#include <array>
#include <cmath>
#include <utility>

namespace velmorin {

namespace {

constexpr double kEdgeBand = 21;
constexpr double kCornerReach = 32;

bool is_top(WindowEdge edge) {
  return edge == WindowEdge::N || edge == WindowEdge::NE || edge == WindowEdge::NW;
}
bool is_bottom(WindowEdge edge) {
  return edge == WindowEdge::S || edge == WindowEdge::SE || edge == WindowEdge::SW;
}

}  // namespace

std::optional<WindowEdge> parse_window_edge(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, WindowEdge>, 8> kNames{{
      {"n", WindowEdge::N},
      {"ne", WindowEdge::NE},
      {"e", WindowEdge::E},
      {"se", WindowEdge::SE},
      {"s", WindowEdge::S},
      {"sw", WindowEdge::SW},
      {"w", WindowEdge::W},
      {"nw", WindowEdge::NW},
  }};
  for (const auto& [text, edge] : kNames)
    if (text == name) return edge;
  return std::nullopt;
}

// The left and right sides are open to the chrome and the active tab at all times, and to the
// console panel while it is open.
bool edge_allowed_for(EdgeHolder holder, WindowEdge edge, bool console_open) {
  switch (holder) {
    case EdgeHolder::Chrome:
      return !is_bottom(edge);
    case EdgeHolder::ActiveTab:
      return !is_top(edge) && !(console_open && is_bottom(edge));
    case EdgeHolder::ConsolePanel:
      return console_open && !is_top(edge);
  }
  return false;
}

// Distances are absolute, so the band reaches equally far inside and outside the rectangle. At
// scale 1.5 it is 31.5 pixels and the corner reach 48.
bool cursor_on_window_edge(WindowEdge edge, double x, double y, const Rect& rect, double scale) {
  const double b = kEdgeBand * scale;
  const double c = kCornerReach * scale;
  const double left = rect.x;
  const double top = rect.y;
  const double right = rect.x + rect.width;
  const double bottom = rect.y + rect.height;
  // The edge tests below measure one axis only; without this, a point level with the top but far
  // to the side would pass as N.
  if (x < left - b || x > right + b || y < top - b || y > bottom + b) return false;
  const double dt = std::abs(y - top);
  const double db = std::abs(y - bottom);
  const double dl = std::abs(x - left);
  const double dr = std::abs(x - right);
  // An L shape, not a square: at scale 1, distances 10 and 30 are on the corner, 25 and 25 are
  // not.
  const auto corner = [&](double d1, double d2) { return (d1 <= b && d2 <= c) || (d1 <= c && d2 <= b); };
  switch (edge) {
    case WindowEdge::N:
      return dt <= b;
    case WindowEdge::S:
      return db <= b;
    case WindowEdge::W:
      return dl <= b;
    case WindowEdge::E:
      return dr <= b;
    case WindowEdge::NE:
      return corner(dt, dr);
    case WindowEdge::SE:
      return corner(db, dr);
    case WindowEdge::SW:
      return corner(db, dl);
    case WindowEdge::NW:
      return corner(dt, dl);
  }
  return false;
}

}  // namespace velmorin
