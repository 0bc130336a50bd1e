#pragma once
// The window's resize edges: their names in "win:resize:<edge>", who may start
// a resize on which edge, and whether the pointer really is on that edge.

#include <optional>
#include <string_view>

#include "platform/geometry.h"
#include "platform/window.h"

namespace velmorin {

// "n", "ne", "e", "se", "s", "sw", "w", "nw"; none for any other text.
std::optional<WindowEdge> parse_window_edge(std::string_view name);

// Who asked for the resize. The chrome holds the window's top edge, a tab and
// the console panel its bottom edge (the panel only while open, and then the
// active tab gives the bottom up to it).
enum class EdgeHolder { Chrome, ActiveTab, ConsolePanel };
bool edge_allowed_for(EdgeHolder holder, WindowEdge edge, bool console_open);

// Whether the point lies on the edge of the rectangle, all in physical pixels:
// within a 21-pixel band (times the scale) across the edge, corners reaching
// 32 pixels along each side.
bool cursor_on_window_edge(WindowEdge edge, double x, double y, const Rect& rect, double scale);

}  // namespace velmorin
