#pragma once
// What the shell's end-to-end tests need around the real browser: a private
// virtual display, the browser as a child process, and a look at the
// display's windows and pixels. Pages come from test_support's loopback server.

#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "process_tree.h"
#include "start_wait.h"
#include "virtual_display.h"

namespace velmorin::e2e {

// Where the browser's content area starts below the window's top: the
// chrome's tab strip and toolbar end here.
constexpr int kChromeBarsHeight = 84;

// Waits for a condition, checking every 50 ms, at most `limit`.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit);

// A child process, ended (SIGTERM, then SIGKILL) and reaped on destruction.
// It gets this process's environment with `extra_env` set and `removed_env` unset.
class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& extra_env,
               const std::vector<std::string>& removed_env = {});
  ~ChildProcess();
  int pid() const { return pid_; }
  bool running();
  // The exit status once the process has ended normally (none while it runs
  // or after a signal).
  std::optional<int> exit_status() const { return exit_status_; }

 private:
  void note_end(int status);

  int pid_ = -1;
  std::string program_;
  std::optional<int> exit_status_;
  // The signal that ended it when that was a crash (see crash_signal).
  std::optional<int> crash_signal_;
  // The child's output goes to this file, not to the test's own streams: a
  // helper process of the browser that outlives it would otherwise hold the
  // test runner's pipe open and the test would never be seen to end. The
  // output is copied to the test's error stream when the child is gone.
  std::filesystem::path output_;
};

// Runs a program to its end; its exit status (-1 when it could not run).
int run_to_end(const std::vector<std::string>& argv, const std::map<std::string, std::string>& extra_env);

// A virtual display of our own with a connection to it for looking at the
// screen, so that no other test's window covers ours.
class PrivateDisplay {
 public:
  PrivateDisplay(int width, int height);
  ~PrivateDisplay();
  const std::string& name() const { return server_.name(); }  // ":N", empty when it did not start
  Display* display() const { return display_; }

 private:
  VirtualDisplay server_;
  Display* display_ = nullptr;
};

struct TopLevel {
  Window id = 0;
  std::string name;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};
std::vector<TopLevel> top_levels(Display* display);
// The viewable top-level window named `name` (other than `except`) once it has
// kept its place and size for half a second: on a busy machine a question is
// mapped before its place is final, and a click where it first stood misses.
std::optional<TopLevel> settled_top_level(Display* display, const std::string& name,
                                          std::chrono::milliseconds limit, Window except = 0);

// The environment the browser starts with: the private display, its profile
// folder under `home`, and the software rendering the suites draw with.
std::map<std::string, std::string> browser_env(const PrivateDisplay& screen,
                                               const std::filesystem::path& home);

// Clicks the close button of the browser's window (found by its title, within
// 30 s) on the display; false when there is no window or the click failed.
bool click_browser_close_button(const PrivateDisplay& screen);

// The window's WM_CLASS: instance name and class name.
struct WindowClass {
  std::string instance;
  std::string name;
};
std::optional<WindowClass> window_class(Display* display, Window window);

// The pixels (0xAARRGGBB) of the largest image in the window's _NET_WM_ICON;
// empty when it has none.
std::vector<std::uint32_t> window_icon(Display* display, Window window);

// The screen as 8-bit RGB rows.
struct Screenshot {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
  std::uint32_t pixel(int x, int y) const;
  // Share of the pixels of a rectangle within `tolerance` of a colour (0xRRGGBB).
  double share_near(int x, int y, int w, int h, std::uint32_t color, int tolerance) const;
  bool write_ppm(const std::filesystem::path& path) const;
};
Screenshot take_screenshot(Display* display);

// Whether the address box, somewhere in the rectangle (screen pixels), has its
// border in the focus colour of either theme: its field then has the focus.
// The engine hands a page its clicks and its keys in two queues, so keys typed
// before the click on the field took effect could reach the page instead.
bool address_box_shows_focus(const Screenshot& shot, int x, int y, int width, int height);

}  // namespace velmorin::e2e
