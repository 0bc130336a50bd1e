// Before X11's headers, whose macros (None, Bool) clash with its names.
// clang-format off
#include <gtest/gtest.h>
// clang-format on

#include "shell_e2e_support.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <thread>
#include <utility>

// Starts programs for the tests and looks at what they draw on an X display. A child gets its
// surroundings ready before the fork, writes to a log file of its own, and is reaped either by a
// poll or by its destructor, which reports crashes and copies the log. The window queries share
// one error trap, so a window that vanishes midway gives an empty answer. Waiting is done by
// polling, and the close button is clicked by joining the parts: find the window, work out a
// point, run a program to its end.
extern char** environ;

namespace velmorin::e2e {

// The condition is asked before the deadline, so even a zero limit gives it one try, and it is
// asked once more after the sleep that crosses the deadline. A slow condition can overrun the
// limit, as it is not interrupted.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// ---- child processes -----------------------------------------------------------

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::map<std::string, std::string>& extra_env,
                           const std::vector<std::string>& removed_env) {
  // Everything that allocates happens before the fork: in a process with several threads, the
  // child could otherwise wait forever for a heap lock that another thread held. A name in both
  // extra_env and removed_env ends up set.
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (!extra_env.contains(name) &&
        std::find(removed_env.begin(), removed_env.end(), name) == removed_env.end())
      env_text.push_back(entry);
  }
  for (const auto& [name, value] : extra_env) env_text.push_back(name + "=" + value);
  // Pointers are taken only once env_text is complete, since a push_back could move the strings.
  // execve needs the null at the end.
  std::vector<char*> env_pointers;
  for (auto& e : env_text) env_pointers.push_back(e.data());
  env_pointers.push_back(nullptr);
  program_ = argv.empty() ? std::string() : argv[0];
  std::vector<std::string> args = argv;
  std::vector<char*> arg_pointers;
  for (auto& a : args) arg_pointers.push_back(a.data());
  arg_pointers.push_back(nullptr);

  // The process id keeps test processes that run side by side apart, and the counter does so for
  // the children of one of them.
  static std::atomic<int> children{0};
  output_ = std::filesystem::temp_directory_path() /
            ("velmorin-e2e-child-" + std::to_string(::getpid()) + "-" + std::to_string(++children) + ".log");
  const std::string output_path = output_.string();

  // If the fork fails, pid_ is -1: running() then says false and the destructor signals nothing.
  pid_ = ::fork();
  if (pid_ == 0) {
    ::setpgid(0, 0);  // its own group, so that its helpers end with it
    const int null_fd = ::open("/dev/null", O_RDONLY);
    ::dup2(null_fd, 0);
    // The flag closes this descriptor at execve; the copies on 1 and 2 do not inherit it and stay
    // open for the program.
    const int output_fd = ::open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (output_fd >= 0) {
      ::dup2(output_fd, 1);
      ::dup2(output_fd, 2);
    }
    ::execve(arg_pointers[0], arg_pointers.data(), env_pointers.data());
    ::_exit(127);
  }
}

namespace {

// Signals a process gets from its own fault, or from GLib on a fatal warning;
// a test ends its children with SIGTERM or SIGKILL.
bool crash_signal(int status) {
  if (!WIFSIGNALED(status)) return false;
  const int signal = WTERMSIG(status);
  return signal == SIGSEGV || signal == SIGABRT || signal == SIGTRAP || signal == SIGBUS ||
         signal == SIGILL || signal == SIGFPE;
}

}  // namespace

// Both places that reap the child end here. Clearing pid_ matters because the system may give a
// reaped number to another process, which must not be waited for or signalled. After a signal
// exit_status_ stays empty.
void ChildProcess::note_end(int status) {
  if (WIFEXITED(status)) exit_status_ = WEXITSTATUS(status);
  if (crash_signal(status)) crash_signal_ = WTERMSIG(status);
  pid_ = -1;
}

// Also does the reaping: exit_status() has nothing to tell until a call here has seen the end.
// WNOHANG makes waitpid return 0 at once while the child still runs.
bool ChildProcess::running() {
  if (pid_ <= 0) return false;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) == pid_) {
    note_end(status);
    return false;
  }
  return true;
}

ChildProcess::~ChildProcess() {
  // note_end clears pid_, so the number is kept for the failure message.
  const int pid = pid_;
  if (pid_ > 0) {
    ::kill(-pid_, SIGTERM);
    int status = 0;
    // The signal goes to the whole group (negative id), but the wait is for the child itself; its
    // status comes from whichever waitpid reaps it.
    const bool ended =
        wait_until([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, std::chrono::seconds(5));
    if (!ended) {
      ::kill(-pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
    note_end(status);
  }
  // A crash, or a GLib warning made fatal, fails the test that started the process.
  if (crash_signal_)
    ADD_FAILURE() << "process " << pid << " (" << program_ << ") ended on signal " << *crash_signal_
                  << "; its output follows";
  if (output_.empty()) return;
  // Streaming an empty buffer would set the failbit on std::cerr and silence what is written to it
  // later, hence the peek first.
  if (std::ifstream output(output_); output && output.peek() != std::ifstream::traits_type::eof())
    std::cerr << output.rdbuf();
  // The overload with an error code does not throw for a file that cannot be removed.
  std::error_code ignored;
  std::filesystem::remove(output_, ignored);
}

int run_to_end(const std::vector<std::string>& argv, const std::map<std::string, std::string>& extra_env) {
  ChildProcess child(argv, extra_env);
  // The polling is what reaps the child and fills in its status. A program still running after 30
  // s gives -1 and is ended by the destructor; one ended by a signal has no status and gives -1
  // too.
  if (!wait_until([&] { return !child.running(); }, std::chrono::seconds(30))) return -1;
  return child.exit_status().value_or(-1);
}

// ---- display -------------------------------------------------------------------

PrivateDisplay::PrivateDisplay(int width, int height) {
  std::string why;
  if (server_.start(&why, width, height)) display_ = XOpenDisplay(server_.name().c_str());
}

PrivateDisplay::~PrivateDisplay() {
  // The connection closes here, before server_, a member, is destroyed after this body.
  if (display_) XCloseDisplay(display_);
}

std::map<std::string, std::string> browser_env(const PrivateDisplay& screen,
                                               const std::filesystem::path& home) {
  return {{"DISPLAY", screen.name()},
          {"LOCALAPPDATA", home.string()},
          {"GSK_RENDERER", "cairo"},
          {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"},
          // A start without addresses looks up the product's answers site:
          // the registry is asked on this machine, where nothing listens,
          // unless a suite brings its own.
          {"VELMORIN_QEV_REGISTRY_ADDRESS", "127.0.0.1"}};
}

namespace {

// While one lives, an X error on its connection (a window that closed
// between the listing of the windows and a question about one of them) is
// the failed answer it is, not a matter for Xlib's default handler, which
// ends the process.
// Errors on other connections go to the handler there was before. The
// handler is the process's: only the test's own thread makes one.
class XErrorTrap {
 public:
  explicit XErrorTrap(Display* display) : display_(display), outer_(trapped_) {
    const XErrorHandler before = XSetErrorHandler(&XErrorTrap::handle);
    // Within another trap the handler found is this class's own. Storing it would make handle call
    // itself without end, so previous_ keeps the one from outside.
    if (before != &XErrorTrap::handle) previous_ = before;
    trapped_ = display_;
  }
  ~XErrorTrap() {
    // Must come before trapped_ changes, or late errors would reach the handler outside.
    XSync(display_, False);  // the errors of the requests made so far arrive now
    trapped_ = outer_;
    // Only the outermost trap puts the earlier handler back; an inner one leaves it to the trap
    // around it.
    if (!outer_) XSetErrorHandler(std::exchange(previous_, nullptr));
  }
  XErrorTrap(const XErrorTrap&) = delete;
  XErrorTrap& operator=(const XErrorTrap&) = delete;

 private:
  static int handle(Display* display, XErrorEvent* error) {
    if (display == trapped_) return 0;
    return previous_ ? previous_(display, error) : 0;
  }

  static inline Display* trapped_ = nullptr;
  static inline XErrorHandler previous_ = nullptr;
  Display* display_;
  Display* outer_;  // of a trap this one is made within
};

}  // namespace

// Windows come in stacking order, lowest first. As children of the root, their positions are
// screen coordinates. One without a readable title is still listed, with an empty name.
std::vector<TopLevel> top_levels(Display* display) {
  const XErrorTrap trap(display);
  std::vector<TopLevel> result;
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return result;
  const Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
      continue;
    TopLevel top{children[i], {}, attributes.x, attributes.y, attributes.width, attributes.height};
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, so up to 16384 bytes of title are read.
    if (XGetWindowProperty(display, children[i], net_wm_name, 0, 4096, False, utf8, &type, &format, &items,
                           &after, &data) == Success &&
        data) {
      top.name.assign(reinterpret_cast<char*>(data), items);
      XFree(data);
    }
    result.push_back(top);
  }
  if (children) XFree(children);
  return result;
}

std::optional<TopLevel> settled_top_level(Display* display, const std::string& name,
                                          std::chrono::milliseconds limit, Window except) {
  const auto named = [&]() -> std::optional<TopLevel> {
    for (const TopLevel& top : top_levels(display))
      if (top.name == name && top.id != except) return top;
    return std::nullopt;
  };
  // Two missing windows do not count as the same, so the clock keeps restarting until the window
  // exists.
  const auto same = [](const std::optional<TopLevel>& a, const std::optional<TopLevel>& b) {
    return a && b && a->id == b->id && a->x == b->x && a->y == b->y && a->width == b->width &&
           a->height == b->height;
  };
  std::optional<TopLevel> last;
  auto since = std::chrono::steady_clock::now();
  // A window first seen at 0 ms and found moved at 200 ms is settled at 700 ms at the earliest.
  // This half second is part of the limit.
  const bool settled = wait_until(
      [&] {
        std::optional<TopLevel> now = named();
        if (!same(now, last)) {
          last = std::move(now);
          since = std::chrono::steady_clock::now();
          return false;
        }
        return std::chrono::steady_clock::now() - since >= std::chrono::milliseconds(500);
      },
      limit);
  return settled ? last : std::nullopt;
}

std::optional<WindowClass> window_class(Display* display, Window window) {
  const XErrorTrap trap(display);
  XClassHint hint{};
  if (!XGetClassHint(display, window, &hint)) return std::nullopt;
  // The strings are copied before Xlib's own are freed; a missing one becomes empty.
  WindowClass result{hint.res_name ? hint.res_name : "", hint.res_class ? hint.res_class : ""};
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return result;
}

std::vector<std::uint32_t> window_icon(Display* display, Window window) {
  const XErrorTrap trap(display);
  const Atom net_wm_icon = XInternAtom(display, "_NET_WM_ICON", False);
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, net_wm_icon, 0, 1 << 20, False, XA_CARDINAL, &type, &format, &items,
                         &after, &data) != Success ||
      !data)
    return {};
  // Images one after another: width, height, then width * height pixels
  // (32-bit values that Xlib hands over as longs).
  const auto* values = reinterpret_cast<const unsigned long*>(data);
  std::vector<std::uint32_t> largest;
  // With a 16x16 and a 32x32 image there are 2 + 256 + 2 + 1024 = 1284 items: the first step moves
  // to 258, the second image ends exactly at 1284 and is kept. An image reaching past the items
  // read ends the loop, leaving the largest complete one so far.
  for (unsigned long at = 0; at + 2 <= items;) {
    const unsigned long count = values[at] * values[at + 1];
    if (count == 0 || at + 2 + count > items) break;
    if (count > largest.size()) largest.assign(values + at + 2, values + at + 2 + count);
    at += 2 + count;
  }
  XFree(data);
  return largest;
}

std::uint32_t Screenshot::pixel(int x, int y) const {
  // The point must lie inside the image. In one 100 pixels wide, (2, 1) starts at byte (100 + 2) *
  // 3 = 306.
  const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
  return (rgb[at] << 16) | (rgb[at + 1] << 8) | rgb[at + 2];
}

// Each channel must be within the tolerance by itself. The rectangle is cut at the right and
// bottom edges and only pixels inside count towards the total; x and y must not be negative. With
// nothing to count the share is 0.
double Screenshot::share_near(int x, int y, int w, int h, std::uint32_t color, int tolerance) const {
  int near = 0, total = 0;
  for (int j = y; j < y + h && j < height; ++j) {
    for (int i = x; i < x + w && i < width; ++i) {
      const std::uint32_t p = pixel(i, j);
      const int dr = std::abs(static_cast<int>((p >> 16) & 255) - static_cast<int>((color >> 16) & 255));
      const int dg = std::abs(static_cast<int>((p >> 8) & 255) - static_cast<int>((color >> 8) & 255));
      const int db = std::abs(static_cast<int>(p & 255) - static_cast<int>(color & 255));
      near += dr <= tolerance && dg <= tolerance && db <= tolerance;
      ++total;
    }
  }
  return total ? static_cast<double>(near) / total : 0;
}

bool Screenshot::write_ppm(const std::filesystem::path& path) const {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << width << " " << height << "\n255\n";
  // P6 wants what rgb already holds: three bytes a pixel, red first, top row first.
  out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
  return static_cast<bool>(out);
}

// Looks at the middle half of each row by itself, so a border one pixel high is enough. For a box
// 400 wide, that is 200 pixels from x + 100, of which more than 160 must be near the accent.
bool address_box_shows_focus(const Screenshot& shot, int x, int y, int width, int height) {
  // The dark theme's accent and the light theme's.
  for (const std::uint32_t accent : {0x818cf8u, 0x4f46e5u})
    for (int row = y; row < y + height; ++row)
      if (shot.share_near(x + width / 4, row, width / 2, 1, accent, 24) > 0.8) return true;
  return false;
}

Screenshot take_screenshot(Display* display) {
  Screenshot shot;
  const Window root = DefaultRootWindow(display);
  XWindowAttributes attributes;
  XGetWindowAttributes(display, root, &attributes);
  XImage* image = XGetImage(display, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  // The empty result has no size, so share_near finds no pixels in it and gives 0.
  if (!image) return shot;
  shot.width = attributes.width;
  shot.height = attributes.height;
  shot.rgb.resize(static_cast<std::size_t>(shot.width) * shot.height * 3);
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      const std::size_t at = (static_cast<std::size_t>(y) * shot.width + x) * 3;
      // The shifts expect red in bits 16 to 23, green in 8 to 15 and blue lowest.
      shot.rgb[at] = static_cast<std::uint8_t>((p & image->red_mask) >> 16);
      shot.rgb[at + 1] = static_cast<std::uint8_t>((p & image->green_mask) >> 8);
      shot.rgb[at + 2] = static_cast<std::uint8_t>(p & image->blue_mask);
    }
  }
  XDestroyImage(image);
  return shot;
}

// The width test passes over narrow windows whose title ends the same way; the first match in
// stacking order is taken.
bool click_browser_close_button(const PrivateDisplay& screen) {
  TopLevel window;
  const bool found = wait_until(
      [&] {
        for (const TopLevel& top : top_levels(screen.display()))
          if (top.name.ends_with("Velmorin") && top.width > 500) {
            window = top;
            return true;
          }
        return false;
      },
      start_wait(std::chrono::seconds(30)));
  if (!found) return false;
  // The button is aimed at from the top right corner: for a window 1200 wide at (0, 0) the click
  // lands on (1177, 19). --sync holds the click back until the pointer has moved.
  return run_to_end({"/usr/bin/xdotool", "mousemove", "--sync", std::to_string(window.x + window.width - 23),
                     std::to_string(window.y + 19), "click", "1"},
                    {{"DISPLAY", screen.name()}}) == 0;
}

}  // namespace velmorin::e2e
