/*
 * Whenever the default script world's window object is cleared, a signal handler looks up the two
 * interface constructors there and reads their prototypes.
 */
#include "platform/webext/fullscreen_calls.h"

#include <initializer_list>

namespace velmorin::webext {
namespace {

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage*, WebKitFrame* frame, gpointer) {
  g_autoptr(JSCContext) context = webkit_frame_get_js_context_for_script_world(frame, world);
  if (!context) return;
  // A constructor comes with its prototype, where the calls are.
  for (const char* name : {"Element", "Document"}) {
    g_autoptr(JSCValue) constructor = jsc_context_get_value(context, name);
    if (!jsc_value_is_object(constructor)) continue;
    // The value is dropped at once because the read itself is what counts: it makes the engine set
    // the interface up now.
    g_autoptr(JSCValue) prototype = jsc_value_object_get_property(constructor, "prototype");
  }
}

}  // namespace

void fix_fullscreen_calls_at_document_start() {
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
}

}  // namespace velmorin::webext
