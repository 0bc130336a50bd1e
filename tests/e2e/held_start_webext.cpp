// A page-process extension for tests that need a page process slow to
// start: while the file named by VELMORIN_TEST_HOLD_FILE exists, a page
// process that starts waits at its very beginning, then hands over to the
// browser's own extension. Both files lie in the extensions folder, the one
// folder of the test's that the engine's sandbox shows a page process.

#include <dlfcn.h>
#include <webkit/webkit-web-process-extension.h>

#include <cstdio>

namespace {

using Initialize = void (*)(WebKitWebProcessExtension*, GVariant*);

// No test holds a process longer; a forgotten file must not hang a run.
constexpr gint64 kLongestHold = 60 * G_USEC_PER_SEC;

void hold_while_asked() {
  const char* hold = g_getenv("VELMORIN_TEST_HOLD_FILE");
  if (!hold || !*hold) return;
  const gint64 until = g_get_monotonic_time() + kLongestHold;
  while (g_file_test(hold, G_FILE_TEST_EXISTS) && g_get_monotonic_time() < until) g_usleep(10 * 1000);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_process_extension_initialize_with_user_data(
    WebKitWebProcessExtension* extension, GVariant* user_data) {
  hold_while_asked();
  void* browser_extension = dlopen(VELMORIN_BROWSER_WEBEXT, RTLD_NOW | RTLD_LOCAL);
  auto* initialize = browser_extension ? reinterpret_cast<Initialize>(dlsym(
                                             browser_extension, "webkit_web_process_extension_initialize_with_user_data"))
                                       : nullptr;
  if (!initialize) {
    std::fprintf(stderr, "held_start_webext: %s\n", dlerror());
    return;
  }
  initialize(extension, user_data);
}
