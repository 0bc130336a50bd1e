#pragma once
// Mouse and keyboard input on a virtual display, and where a window sits on
// it, for tests whose other headers must not see the X11 ones (their macros
// clash with the platform's names).

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmorin::e2e {

// Runs xdotool with the arguments on the display; its exit status.
int run_xdotool(const std::string& display, const std::vector<std::string>& args);
// A left click at a point of the screen; xdotool's exit status.
int click_at(const std::string& display, int x, int y);

// A small window of another program's on the display, shown in its corner,
// that the keyboard can be given to (xdotool's windowfocus with id()).
class OtherWindow {
 public:
  explicit OtherWindow(const std::string& display);
  ~OtherWindow();
  OtherWindow(const OtherWindow&) = delete;
  OtherWindow& operator=(const OtherWindow&) = delete;
  // 0 when it could not be shown.
  unsigned long id() const { return id_; }
  bool has_keyboard() const;

 private:
  void* connection_ = nullptr;
  unsigned long id_ = 0;
};

// Gives the display's keyboard these layouts, as setxkbmap names them
// ("us,ru"; `variants` likewise, empty for the layouts' own), and makes the
// one at `active` (0 for the first) the one that types; whether it could.
bool set_keyboard_layouts(const std::string& display, const std::string& layouts, const std::string& variants,
                          int active);

// Makes the display repeat a key held down, as a desktop's does (the suites'
// displays start without): its press again after `delay_ms`, then every
// `interval_ms`, with no release between. Whether the display repeats now.
bool repeat_held_keys(const std::string& display, unsigned delay_ms, unsigned interval_ms);

// The screen position of the top-left corner of the top-level window with
// this title; none while there is no such window.
std::optional<std::pair<int, int>> window_position(const std::string& display, const std::string& title);
// The same for a top-level window whose title ends with `suffix`.
std::optional<std::pair<int, int>> window_position_by_title_end(const std::string& display,
                                                                const std::string& suffix);

// The screen's pixels in an area, 8-bit RGB rows; empty when the display
// cannot be read or the area is not all on it.
std::vector<std::uint8_t> screen_area_rgb(const std::string& display, int x, int y, int width, int height);

}  // namespace velmorin::e2e
