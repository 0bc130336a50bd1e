/*
 * Evaluates scripts in one separate script world; running a script and asking for activation both
 * go through the same string read.
 */
#include "platform/webext/own_world.h"

namespace velmorin::webext {
namespace {

// Created once and kept, so what one script leaves on a document's global there can be read by a
// later one.
WebKitScriptWorld* own_world() {
  static WebKitScriptWorld* world = webkit_script_world_new_with_name("velmorin-sender");
  return world;
}

}  // namespace

std::string read_in_own_world(WebKitFrame* frame, const char* script) {
  std::string text;
  if (g_autoptr(JSCContext) context = webkit_frame_get_js_context_for_script_world(frame, own_world())) {
    g_autoptr(JSCValue) value = jsc_context_evaluate(context, script, -1);
    if (value && jsc_value_is_string(value)) {
      g_autofree char* chars = jsc_value_to_string(value);
      text = chars ? chars : "";
    }
  }
  return text;
}

void run_in_own_world(WebKitFrame* frame, const char* script) {
  (void)read_in_own_world(frame, script);
}

bool has_users_activation(WebKitFrame* frame) {
  // Without userActivation the script gives undefined, which is no string and so counts as false.
  return read_in_own_world(frame, "navigator.userActivation&&navigator.userActivation.isActive?'1':''") == "1";
}

}  // namespace velmorin::webext
