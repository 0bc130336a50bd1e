#pragma once
// Snap layouts: the flyout under the Maximise button that offers ten screen
// layouts, and placing the window on the monitor's work area by layout.

#include <optional>
#include <string>
#include <string_view>

#include "platform/geometry.h"

namespace velmorin {

struct ShellState;

// The outer rectangle of a layout on a work area, physical pixels: "max",
// "left", "right", "tl", "tr", "bl", "br", "l3", "c3", "r3"; none for any
// other name.
std::optional<Rect> snap_layout_rect(std::string_view layout, const Rect& work_area);

// "snap-open:<x>,<y>" or "...,k" (the text after "snap-open:"): the point
// under the Maximise button in the chrome's logical pixels, and whether the
// keyboard opened it. None when x or y is not a decimal number.
struct SnapOpenRequest {
  double x = 0;
  double y = 0;
  bool keyboard = false;
};
std::optional<SnapOpenRequest> parse_snap_open(std::string_view text);

// Where the 230 × 154 flyout goes in a window of that logical size: centred
// under the point, kept 6 pixels inside the sides and above the bottom.
Rect snap_flyout_bounds(double x, double y, double window_width, double window_height);

// The flyout page with its theme ("dark", "light" or "system"; anything else
// is dark), the window's maximised state, whether the keyboard opened it and
// whether the layouts can be placed.
std::string snap_flyout_page_html(const std::string& theme, bool maximized, bool keyboard, bool place);

// Opens the current window's flyout for "snap-open:<rest>" (ignored while
// fullscreen or when malformed); an open one is closed first.
void open_snap_flyout(ShellState& state, std::string_view rest);

// "snap-hover:<part>:<0 or 1>" (the text after "snap-hover:"): the pointer
// entered or left the Maximise button ("btn") or the flyout ("fly"); the
// flyout closes when the pointer has left what keeps it open.
void set_snap_hover(ShellState& state, std::string_view rest);

// Closes the current window's flyout when open and tells the chrome; the
// keyboard focus goes back to the Maximise button when the keyboard opened it.
void close_snap_flyout(ShellState& state);

// A layout chosen in the flyout: "max" maximises, the others leave maximised
// and place the window. Nothing in fullscreen or for an unknown layout.
void snap_window(ShellState& state, std::string_view layout);

// Places the window on the layout's share of its monitor's work area, without
// maximising; nothing when the work area cannot be read.
void apply_snap_layout(ShellState& state, std::string_view layout);

}  // namespace velmorin
