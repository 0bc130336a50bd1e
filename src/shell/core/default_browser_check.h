#pragma once
// What the settings page's default-browser row remembers between its checks:
// when the user last pressed Make default, how the desktop was asked, and why
// that failed. Where the desktop keeps its choices and the clock are part of
// it, so that tests can point them elsewhere.

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "base/clock.h"
#include "base/xdg_dirs.h"

namespace velmorin {

// How the desktop was asked to make the browser its default.
enum class DefaultBrowserHandoff {
  Settings,     // its default-applications settings opened; the user picks there
  XdgSettings,  // xdg-settings was told to make the change
};

struct DefaultBrowserCheck {
  // Unix seconds of the last successful press of Make default; 0: none pending.
  std::int64_t pending_since = 0;
  DefaultBrowserHandoff handoff = DefaultBrowserHandoff::Settings;
  // Why the last hand-off failed; kept until the next press.
  std::optional<std::string> last_handoff_error;
  // Counts the presses that asked the desktop; an ask's late answer only
  // counts while it is the latest.
  std::uint64_t handoff_serial = 0;
  XdgDirs dirs = xdg_dirs_from_process();
  // Where the desktop's settings programs and xdg-settings are looked for.
  std::string program_path = [] {
    const char* path = std::getenv("PATH");
    return std::string(path ? path : "/usr/local/bin:/usr/bin:/bin");
  }();
  std::function<std::int64_t()> now = unix_now_seconds;
};

}  // namespace velmorin
