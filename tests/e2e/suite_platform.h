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

struct SuitePlatform {
  VirtualDisplay* display = nullptr;
  Platform* platform = nullptr;
  std::shared_ptr<WebEngine>* engine = nullptr;
};

inline ::testing::AssertionResult start_suite_platform(SuitePlatform& suite,
                                                       const WebEngineOptions& options = {}) {
  suite.display = new VirtualDisplay;
  std::string why;
  if (!suite.display->start(&why)) return ::testing::AssertionFailure() << "no virtual display: " << why;
  // A virtual display has no GPU: software drawing without the engine's
  // compositing mode is what paints there (as scripts/test also sets).
  ::setenv("GSK_RENDERER", "cairo", 1);
  ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
  auto platform = make_gtk_platform();
  if (!platform) return ::testing::AssertionFailure() << platform.error().message;
  suite.platform = platform->release();
  auto engine = suite.platform->create_web_engine(options);
  if (!engine) return ::testing::AssertionFailure() << engine.error().message;
  suite.engine = new std::shared_ptr<WebEngine>(*engine);
  return ::testing::AssertionSuccess();
}

}  // namespace velmorin
