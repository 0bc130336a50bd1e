#include "screen_input.h"

#include "shell_e2e_support.h"

namespace velmorin::e2e {

int run_xdotool(const std::string& display, const std::vector<std::string>& args) {
  std::vector<std::string> argv{"/usr/bin/xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_to_end(argv, {{"DISPLAY", display}});
}

std::optional<std::pair<int, int>> window_position(const std::string& display, const std::string& title) {
  Display* connection = XOpenDisplay(display.c_str());
  if (!connection) return std::nullopt;
  std::optional<std::pair<int, int>> found;
  for (const TopLevel& top : top_levels(connection))
    if (top.name == title && top.width > 0) found = std::pair{top.x, top.y};
  XCloseDisplay(connection);
  return found;
}

}  // namespace velmorin::e2e
