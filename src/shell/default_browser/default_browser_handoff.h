#pragma once
// How the desktop is asked to make this browser its web browser: its own
// default-applications settings when it has them, otherwise xdg-settings.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/default_browser_check.h"

namespace velmorin {

// The full path of a program found in a PATH-style list; none when missing.
std::optional<std::string> find_program(std::string_view name, std::string_view search_path);

struct HandoffCommand {
  DefaultBrowserHandoff kind = DefaultBrowserHandoff::Settings;
  std::vector<std::string> argv;
};

// The command for the current desktops: the first of them with a
// default-applications settings program that is installed; otherwise
// "xdg-settings set default-web-browser <desktop id>" when xdg-settings is
// there; none when neither is.
std::optional<HandoffCommand> default_browser_handoff_command(
    const std::vector<std::string>& current_desktops, std::string_view search_path,
    std::string_view desktop_id);

}  // namespace velmorin
