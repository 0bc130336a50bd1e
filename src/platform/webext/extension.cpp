// The web-process extension. It runs inside every page process the engine
// starts and does the two things the UI process cannot do safely:
//  - carry page messages (window.ipc.postMessage) together with the address and
//    main-frame flag of the frame that really made the call, so the shell never
//    guesses the sender from the view's current address;
//  - run the request filter synchronously for every request of the pages it is
//    attached to, rewriting blocked requests to a private scheme that the UI
//    process answers with an empty 403.

#include <webkit/webkit-web-process-extension.h>

#include <cstring>
#include <string>

#include "platform/webext/page_filter.h"
#include "platform/webext/protocol.h"

namespace {

struct ExtensionState {
  WebKitWebProcessExtension* extension = nullptr;
};

ExtensionState& state() {
  static ExtensionState instance;
  return instance;
}

// What a frame's window.ipc.postMessage needs to know about its caller.
struct MessageSource {
  GWeakRef frame;
  guint64 page_id = 0;
};

void free_message_source(gpointer data) {
  auto* source = static_cast<MessageSource*>(data);
  g_weak_ref_clear(&source->frame);
  delete source;
}

// The address of the document the frame shows now. The frame's own address
// is already the next one while a navigation is on its way, when the old
// document may still post; document.URL, read in a world of our own that page
// scripts cannot redefine, is the sending document's.
std::string sender_document_url(WebKitFrame* frame) {
  static WebKitScriptWorld* world = webkit_script_world_new_with_name("velmorin-sender");
  std::string url;
  if (JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world)) {
    JSCValue* value = jsc_context_evaluate(context, "document.URL", -1);
    if (value && jsc_value_is_string(value)) {
      char* text = jsc_value_to_string(value);
      url = text ? text : "";
      g_free(text);
    }
    if (value) g_object_unref(value);
    g_object_unref(context);
  }
  return url;
}

void post_page_message(JSCValue* value, gpointer data) {
  auto* source = static_cast<MessageSource*>(data);
  auto* frame = static_cast<WebKitFrame*>(g_weak_ref_get(&source->frame));
  if (!frame) return;
  WebKitWebPage* page = webkit_web_process_extension_get_page(state().extension, source->page_id);
  if (!page) {
    g_object_unref(frame);
    return;
  }
  char* text = jsc_value_to_string(value);
  if (text && std::strlen(text) <= velmorin::webext::kMaxMessageBytes) {
    const std::string frame_uri = sender_document_url(frame);
    char* body = g_utf8_make_valid(text, -1);
    char* address = g_utf8_make_valid(frame_uri.c_str(), -1);
    GVariant* parameters = g_variant_new("(ssb)", body, address, webkit_frame_is_main_frame(frame));
    webkit_web_page_send_message_to_view(
        page, webkit_user_message_new(velmorin::webext::kPageMessage, parameters), nullptr, nullptr, nullptr);
    g_free(body);
    g_free(address);
  }
  g_free(text);
  g_object_unref(frame);
}

// Every new document of every frame gets its own window.ipc, bound to that frame.
void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  if (!context) return;
  auto* source = new MessageSource;
  g_weak_ref_init(&source->frame, frame);
  source->page_id = webkit_web_page_get_id(page);
  JSCValue* post = jsc_value_new_function(context, "postMessage", G_CALLBACK(post_page_message), source,
                                          free_message_source, G_TYPE_NONE, 1, JSC_TYPE_VALUE);
  JSCValue* ipc = jsc_value_new_object(context, nullptr, nullptr);
  jsc_value_object_set_property(ipc, "postMessage", post);
  JSCValue* global = jsc_context_get_global_object(context);
  jsc_value_object_set_property(global, "ipc", ipc);
  g_object_unref(global);
  g_object_unref(ipc);
  g_object_unref(post);
  g_object_unref(context);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_process_extension_initialize_with_user_data(
    WebKitWebProcessExtension* extension, GVariant* user_data) {
  state().extension = extension;
  velmorin::webext::start_request_filter(extension, user_data);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
}
