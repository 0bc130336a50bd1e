#pragma once
// One real GTK platform and web engine shared by a whole test suite, on a
// virtual display of the suite's own. GTK cannot be shut down and started
// again in one process, so the platform and the display are made once and
// stay until the process ends; the engine goes with the suite.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/gtk/gtk_platform.h"
#include "virtual_display.h"

namespace velmorin {

// Fills the suite's three pointers; the suite deletes the engine when it ends.
inline ::testing::AssertionResult start_suite_platform(VirtualDisplay*& display, Platform*& platform,
                                                       std::shared_ptr<WebEngine>*& engine,
                                                       const WebEngineOptions& options = {}) {
  display = new VirtualDisplay;
  std::string why;
  if (!display->start(&why)) return ::testing::AssertionFailure() << "no virtual display: " << why;
  // A virtual display has no GPU: software drawing without the engine's
  // compositing mode is what paints there (as scripts/test also sets).
  ::setenv("GSK_RENDERER", "cairo", 1);
  ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
  auto made = make_gtk_platform();
  if (!made) return ::testing::AssertionFailure() << made.error().message;
  platform = made->release();
  auto started = platform->create_web_engine(options);
  if (!started) return ::testing::AssertionFailure() << started.error().message;
  engine = new std::shared_ptr<WebEngine>(*started);
  return ::testing::AssertionSuccess();
}

}  // namespace velmorin
