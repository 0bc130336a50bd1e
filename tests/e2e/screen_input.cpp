#include "screen_input.h"

#include <functional>

#include "shell_e2e_support.h"

namespace velmorin::e2e {

int run_xdotool(const std::string& display, const std::vector<std::string>& args) {
  std::vector<std::string> argv{"/usr/bin/xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_to_end(argv, {{"DISPLAY", display}});
}

namespace {

std::optional<std::pair<int, int>> position_of_first(const std::string& display,
                                                     const std::function<bool(const std::string&)>& matches) {
  Display* connection = XOpenDisplay(display.c_str());
  if (!connection) return std::nullopt;
  std::optional<std::pair<int, int>> found;
  for (const TopLevel& top : top_levels(connection))
    if (matches(top.name) && top.width > 0) found = std::pair{top.x, top.y};
  XCloseDisplay(connection);
  return found;
}

}  // namespace

std::optional<std::pair<int, int>> window_position(const std::string& display, const std::string& title) {
  return position_of_first(display, [&](const std::string& name) { return name == title; });
}

std::optional<std::pair<int, int>> window_position_by_title_end(const std::string& display,
                                                                const std::string& suffix) {
  return position_of_first(display, [&](const std::string& name) { return name.ends_with(suffix); });
}

}  // namespace velmorin::e2e
