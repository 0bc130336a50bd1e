// Every end-to-end test program, and every browser it starts, stops at a GLib
// or toolkit critical, and this program at a warning of GLib itself: such a
// message is a fault of the browser (a freed widget used again, a wrong cast)
// that would otherwise pass unseen in the test's output. The browser's stop
// then fails the test that started it.

#include <glib.h>

#include <cstdlib>
#include <initializer_list>

namespace {

const bool kFatalGlibMessages = [] {
  // Read by the browsers the tests start and their page processes; this
  // program's own GLib read the variable when it was loaded, so its messages
  // are made fatal directly.
  ::setenv("G_DEBUG", "fatal-criticals", 0);
  g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_FATAL_MASK | G_LOG_LEVEL_CRITICAL));
  for (const char* domain : {"GLib", "GLib-GObject", "GLib-GIO"})
    g_log_set_fatal_mask(domain, static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL));
  return true;
}();

}  // namespace
