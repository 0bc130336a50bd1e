#pragma once
// The real platform: GTK 4 windows and menus, WebKitGTK 6.0 webviews, the
// desktop's file manager and URI handlers. Needs a display.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "base/result.h"
#include "platform/platform.h"

namespace velmorin {

struct GtkPlatformOptions {
  // The folder holding the web-process extension module; empty: the
  // VELMORIN_WEBEXT_DIR environment variable, else the folder it was built in.
  std::string extension_dir;
};

// Initialises GTK on the calling thread, which becomes the UI thread. Fails
// when no display can be opened. Create at most one per process.
Result<std::unique_ptr<Platform>> make_gtk_platform(const GtkPlatformOptions& options = {});

// Runs the UI loop (posted tasks included) until `done` returns true, the
// limit passes or the loop quits; true when `done` held. For tests and for
// bounded waits at start-up; `done` is checked at least every 20 ms. Window
// events go to `on_window_event` meanwhile; without one they are dropped.
bool run_loop_until(Platform& platform, const std::function<bool()>& done, std::chrono::milliseconds limit,
                    std::function<void(const WindowEvent&)> on_window_event = {});

}  // namespace velmorin
