/*
 * Picks the command line that asks the desktop for the change, without running it. The current
 * desktops are tried in their given order against a fixed table, and a table entry counts only if
 * its program is found on the search path. When no entry yields a program, xdg-settings is looked
 * up the same way, and without that there is no command.
 */
#include "shell/default_browser/default_browser_handoff.h"

#include <unistd.h>

#include <array>
#include <filesystem>

namespace velmorin {

namespace {

// A desktop (as $XDG_CURRENT_DESKTOP names it, lower case) and the program
// that opens its default-applications settings.
struct DesktopSettings {
  // Compared exactly, so the caller's desktop names must be in lower case too.
  std::string_view desktop;
  // Program and one argument; an empty second element means the program takes none and is left out
  // of the command.
  std::array<std::string_view, 2> argv;
};

constexpr std::array<DesktopSettings, 7> kDesktopSettings{{
    {"gnome", {"gnome-control-center", "default-apps"}},
    {"unity", {"gnome-control-center", "default-apps"}},
    {"kde", {"systemsettings", "kcm_componentchooser"}},
    {"xfce", {"xfce4-mime-settings", ""}},
    {"x-cinnamon", {"cinnamon-settings", "default"}},
    {"cinnamon", {"cinnamon-settings", "default"}},
    {"mate", {"mate-default-applications-properties", ""}},
}};

}  // namespace

std::optional<std::string> find_program(std::string_view name, std::string_view search_path) {
  // A name with a slash would be a path of its own and could lead out of the folders searched.
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  while (true) {
    const auto colon = search_path.find(':');
    // For "/usr/local/bin:/usr/bin" the colon is at 14: this pass takes "/usr/local/bin" and the
    // next sees "/usr/bin". Without a colon the whole rest is the last entry.
    const std::filesystem::path folder(search_path.substr(0, colon));
    // An empty or relative entry would mean the current folder: never looked in.
    if (folder.is_absolute()) {
      const std::filesystem::path candidate = folder / name;
      std::error_code error;
      // Both tests are needed: a folder can pass the execute check as well.
      if (std::filesystem::is_regular_file(candidate, error) && ::access(candidate.c_str(), X_OK) == 0) {
        return candidate.string();
      }
    }
    if (colon == std::string_view::npos) return std::nullopt;
    search_path.remove_prefix(colon + 1);
  }
}

std::optional<HandoffCommand> default_browser_handoff_command(
    const std::vector<std::string>& current_desktops, std::string_view search_path,
    std::string_view desktop_id) {
  for (const std::string& desktop : current_desktops) {
    for (const DesktopSettings& settings : kDesktopSettings) {
      if (settings.desktop != desktop) continue;
      auto program = find_program(settings.argv[0], search_path);
      // A missing program does not end the search; a later desktop in the list may still have one.
      if (!program) continue;
      HandoffCommand command{DefaultBrowserHandoff::Settings, {*program}};
      if (!settings.argv[1].empty()) command.argv.emplace_back(settings.argv[1]);
      return command;
    }
  }
  if (auto program = find_program("xdg-settings", search_path)) {
    return HandoffCommand{DefaultBrowserHandoff::XdgSettings,
                          {*program, "set", "default-web-browser", std::string(desktop_id)}};
  }
  return std::nullopt;
}

}  // namespace velmorin
