/*
 * Turns snap messages from the chrome into a flyout webview, and a chosen layout name into a
 * window rectangle. Opening the flyout stores it on the current BrowserWindow with three flags:
 * pointer over the button, pointer over the flyout, opened by keyboard. Hover messages update the
 * first two and close the flyout once nothing holds it open; closing clears all three. Choosing a
 * layout closes the flyout first, then maximises the window or places it on its monitor's work
 * area.
 */
#include "shell/window/snap_layouts.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "shell/core/assets.h"
#include "shell/core/shell_state.h"
#include "shell/core/webview_handlers.h"
#include "shell/window/chrome_updates.h"
#include "shell/window/frame_state.h"
#include "shell/window/page_keyboard.h"

namespace velmorin {

namespace {

constexpr double kFlyoutWidth = 230;
constexpr double kFlyoutHeight = 154;
constexpr double kFlyoutMargin = 6;
constexpr Color kFlyoutLight{0xff, 0xff, 0xff, 255};
constexpr Color kFlyoutDark{0x11, 0x15, 0x28, 255};

// Keeps a coordinate within what a 32-bit integer can hold.
double clamp_to_int32(double value) {
  return std::clamp(value, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                    static_cast<double>(std::numeric_limits<std::int32_t>::max()));
}

// The whole text must be a plain decimal: "12.5" passes, while "", " 12", "12px" and "1e3" give
// none. from_chars also accepts "inf" and "nan", hence the finite check.
std::optional<double> parse_decimal(std::string_view text) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
  if (error != std::errc{} || stop != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The search resumes behind the inserted value, so a value that contains the marker cannot loop.
void replace_marker(std::string& page, std::string_view marker, std::string_view value) {
  for (auto at = page.find(marker); at != std::string::npos; at = page.find(marker, at + value.size()))
    page.replace(at, marker.size(), value);
}

std::string flyout_theme(const std::string& theme) {
  return theme == "dark" || theme == "light" || theme == "system" ? theme : "dark";
}

// Falls back as flyout_theme does: an unknown name is dark, and so is "system" without a window to
// ask.
Color flyout_background(const std::string& theme, const Window* native) {
  if (theme == "light") return kFlyoutLight;
  if (theme == "system" && native && !native->uses_dark_colors()) return kFlyoutLight;
  return kFlyoutDark;
}

}  // namespace

// Neighbouring layouts share one rounded boundary and take their widths by subtraction, so they
// neither overlap nor leave a gap. A work area 1367 wide at 0 has mx 683: the left half is 683
// wide, the right half 684.
std::optional<Rect> snap_layout_rect(std::string_view layout, const Rect& work_area) {
  const double L = std::round(work_area.x);
  const double T = std::round(work_area.y);
  const double R = L + std::round(work_area.width);
  const double B = T + std::round(work_area.height);
  const double W = R - L;
  const double H = B - T;
  const double mx = std::floor((L + R) / 2);
  const double my = std::floor((T + B) / 2);
  // Each third is rounded from the left edge, not added up: a width of 1000 puts the cuts at 333
  // and 667, giving 333, 334 and 333.
  const double t1 = std::round(L + W / 3);
  const double t2 = std::round(L + 2 * W / 3);
  std::optional<Rect> rect;
  if (layout == "max")
    rect = Rect{L, T, W, H};
  else if (layout == "left")
    rect = Rect{L, T, mx - L, H};
  else if (layout == "right")
    rect = Rect{mx, T, R - mx, H};
  else if (layout == "tl")
    rect = Rect{L, T, mx - L, my - T};
  else if (layout == "tr")
    rect = Rect{mx, T, R - mx, my - T};
  else if (layout == "bl")
    rect = Rect{L, my, mx - L, B - my};
  else if (layout == "br")
    rect = Rect{mx, my, R - mx, B - my};
  else if (layout == "l3")
    rect = Rect{L, T, t1 - L, H};
  else if (layout == "c3")
    rect = Rect{t1, T, t2 - t1, H};
  else if (layout == "r3")
    rect = Rect{t2, T, R - t2, H};
  if (rect) {
    rect->x = clamp_to_int32(rect->x);
    rect->y = clamp_to_int32(rect->y);
    rect->width = clamp_to_int32(rect->width);
    rect->height = clamp_to_int32(rect->height);
  }
  return rect;
}

// "812.5,40,k" gives x 812.5, y 40 and keyboard true. Any third part other than exactly "k" is
// accepted and means the pointer.
std::optional<SnapOpenRequest> parse_snap_open(std::string_view text) {
  const auto first = text.find(',');
  if (first == std::string_view::npos) return std::nullopt;
  const auto second = text.find(',', first + 1);
  const auto x = parse_decimal(text.substr(0, first));
  const auto y = parse_decimal(
      text.substr(first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1));
  if (!x || !y) return std::nullopt;
  const bool keyboard = second != std::string_view::npos && text.substr(second + 1) == "k";
  return SnapOpenRequest{*x, *y, keyboard};
}

// The left margin is applied last and so wins in a narrow window: 200 wide gives 6, not -36. In a
// window 1000 wide, x 950 moves left from 835 to 764.
Rect snap_flyout_bounds(double x, double y, double window_width, double window_height) {
  const double left =
      std::max(std::min(x - kFlyoutWidth / 2, window_width - kFlyoutWidth - kFlyoutMargin), kFlyoutMargin);
  // A window lower than the flyout pins it to the top instead of giving a negative position.
  const double top = std::min(std::max(y, 0.0), std::max(window_height - kFlyoutHeight, 0.0));
  return Rect{left, top, kFlyoutWidth, kFlyoutHeight};
}

std::string snap_flyout_page_html(const std::string& theme, bool maximized, bool keyboard, bool place) {
  std::string page(embedded_asset("snap_flyout.html"));
  replace_marker(page, "__THEME__", flyout_theme(theme));
  replace_marker(page, "__MAX__", maximized ? "true" : "false");
  replace_marker(page, "__KBD__", keyboard ? "true" : "false");
  replace_marker(page, "__PLACE__", place ? "true" : "false");
  return page;
}

void open_snap_flyout(ShellState& state, std::string_view rest) {
  const auto request = parse_snap_open(rest);
  if (!request) return;
  BrowserWindow& window = state.window;
  if (window.fullscreen || !window.native_window || !state.web_context) return;
  // Must come before the flags are set below, as closing clears them.
  close_snap_flyout(state);

  const bool maximized = window.native_window->is_maximized();
  WebViewOptions options;
  options.bounds = snap_flyout_bounds(request->x, request->y, window.width, window.height);
  options.html = snap_flyout_page_html(state.prefs.theme, maximized, request->keyboard, true);
  options.html_base_url = kShellDocumentAddress;
  options.background = flyout_background(state.prefs.theme, window.native_window.get());
  options.shell_document = true;
  options.share_process_with = window.chrome.get();
  // Its messages are the chrome's: the same channel, the same window.
  auto flyout = window.native_window->create_webview(*state.web_context, std::move(options),
                                                     make_chrome_handlers(state.proxy, window.id));
  if (!flyout) return;
  (*flyout)->set_bounds(snap_flyout_bounds(request->x, request->y, window.width, window.height));
  if (request->keyboard) (*flyout)->focus();
  window.snap_flyout = std::move(*flyout);
  // A pointer that opened the flyout counts as on the button, so the flyout is held until a report
  // says it left.
  window.snap_over_button = !request->keyboard;
  window.snap_over_flyout = false;
  window.snap_by_keyboard = request->keyboard;
  call_chrome_hook(state, "__setSnap", true);
}

// A flyout opened by pointer closes on the first report that leaves both flags false: "fly:1" then
// "btn:0" keeps it, the other order closes it at "btn:0".
void set_snap_hover(ShellState& state, std::string_view rest) {
  BrowserWindow& window = state.window;
  if (!window.snap_flyout) return;
  const std::string_view part = rest.substr(0, rest.find(':'));
  if (part != "btn" && part != "fly") return;
  // Only exactly ":1" after the part means entered; any other ending counts as left.
  const bool on = rest.size() == part.size() + 2 && rest.ends_with(":1");
  (part == "btn" ? window.snap_over_button : window.snap_over_flyout) = on;
  const bool held = window.snap_over_button || window.snap_over_flyout;
  // From the keyboard the flyout does not depend on the button: the pointer
  // merely crossing it must not close what the user is navigating.
  if (window.snap_by_keyboard ? (part == "fly" && !held) : !held) close_snap_flyout(state);
}

// Can be called with no flyout open: the flags are cleared, but the chrome is not told and the
// focus stays where it is.
void close_snap_flyout(ShellState& state) {
  BrowserWindow& window = state.window;
  // Read before the reset below, since the focus step at the end still needs it.
  const bool by_keyboard = window.snap_by_keyboard;
  window.snap_over_button = false;
  window.snap_over_flyout = false;
  window.snap_by_keyboard = false;
  if (!window.snap_flyout) return;
  window.snap_flyout->set_visible(false);
  window.snap_flyout.reset();
  call_chrome_hook(state, "__setSnap", false);
  if (by_keyboard) {
    // The chrome webview takes the keyboard first, then its script is asked to focus the button;
    // this also drops a page's pending wait for the keyboard.
    give_chrome_the_keyboard(window);
    eval_in_chrome(state, "window.__focusMax&&__focusMax();");
  }
}

// The flyout closes even when the layout is then refused, in fullscreen or for an unknown name.
void snap_window(ShellState& state, std::string_view layout) {
  close_snap_flyout(state);
  BrowserWindow& window = state.window;
  if (window.fullscreen || !window.native_window) return;
  if (layout == "max") {
    window.native_window->set_maximized(true);
    schedule_window_sync(state);
    return;
  }
  // The empty rectangle only tests the name, so an unknown layout returns before the window loses
  // its maximised state.
  if (!snap_layout_rect(layout, Rect{})) return;
  if (window.native_window->is_maximized()) window.native_window->set_maximized(false);
  apply_snap_layout(state, layout);
}

// Does not leave the maximised state itself; snap_window does that before calling.
void apply_snap_layout(ShellState& state, std::string_view layout) {
  Window* native = state.window.native_window.get();
  if (!native) return;
  const auto area = native->work_area();
  if (!area) return;
  const auto rect = snap_layout_rect(layout, *area);
  if (!rect) return;
  (void)native->set_outer_rect(*rect);
  schedule_window_sync(state);
}

}  // namespace velmorin
