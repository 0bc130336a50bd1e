#pragma once
// One real window with one webview on the GTK backend, on a virtual display
// of the test's own, for tests that run a page of the shell's in the real engine.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/gtk/gtk_platform.h"
#include "virtual_display.h"

namespace velmorin::e2e {

struct RealWebView {
  // Declared in the order they are made, so that they are released the other
  // way round: the view before its window, the engine, the platform and the display.
  // A display of its own: tests running side by side on one shared display
  // were sometimes refused a connection.
  std::unique_ptr<VirtualDisplay> display;
  std::unique_ptr<Platform> platform;
  std::shared_ptr<WebEngine> engine;
  std::unique_ptr<Window> window;
  std::unique_ptr<WebView> view;
};

inline Result<RealWebView> open_real_webview(const std::string& title, const WebViewOptions& options,
                                             WebViewHandlers handlers) {
  RealWebView real;
  real.display = std::make_unique<VirtualDisplay>();
  std::string why;
  if (!real.display->start(&why)) return fail("no virtual display: " + why);
  auto platform = make_gtk_platform();
  if (!platform) return std::unexpected(platform.error());
  real.platform = std::move(*platform);
  auto engine = real.platform->create_web_engine({});
  if (!engine) return std::unexpected(engine.error());
  real.engine = *engine;
  auto window = real.platform->create_window(WindowOptions{.title = title});
  if (!window) return std::unexpected(window.error());
  real.window = std::move(*window);
  auto view = real.window->create_webview(*real.engine, options, std::move(handlers));
  if (!view) return std::unexpected(view.error());
  real.view = std::move(*view);
  return real;
}

// Runs a script in the page's world and waits for it: the JSON text of its
// value or its error, or none when no answer came within the limit.
inline std::optional<Result<std::string>> evaluate_and_wait(RealWebView& real, const std::string& script,
                                                            std::chrono::milliseconds limit) {
  // Shared with the callback, which may still come after a timed-out wait.
  auto result = std::make_shared<std::optional<Result<std::string>>>();
  real.view->evaluate_script(script, ScriptWorld::Page,
                             [result](Result<std::string> r) { *result = std::move(r); });
  run_loop_until(
      *real.platform, [&] { return result->has_value(); }, limit);
  return *result;
}

}  // namespace velmorin::e2e
