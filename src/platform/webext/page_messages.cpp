#include "platform/webext/page_messages.h"

#include <cstring>
#include <string>
#include <unordered_map>

#include "platform/webext/own_world.h"
#include "platform/webext/protocol.h"

namespace velmorin::webext {
namespace {

WebKitWebProcessExtension* the_extension = nullptr;

// Each new document of a frame gets a serial; a postMessage function posts
// only while its own document is still its frame's current one. A page that
// kept a frame's function and moved the frame elsewhere must not post as the
// frame's next document.
std::unordered_map<guint64, guint64>& current_documents() {  // frame id → document serial
  static std::unordered_map<guint64, guint64> instance;
  return instance;
}

struct MessageSource {
  GWeakRef frame;
  guint64 page_id = 0;
  guint64 document = 0;
};

void free_message_source(gpointer data) {
  auto* source = static_cast<MessageSource*>(data);
  g_weak_ref_clear(&source->frame);
  delete source;
}

bool is_file_address(const std::string& text) {
  return g_ascii_strncasecmp(text.c_str(), "file:", 5) == 0;
}

void post_page_message(JSCValue* value, gpointer data) {
  auto* source = static_cast<MessageSource*>(data);
  g_autoptr(WebKitFrame) frame = static_cast<WebKitFrame*>(g_weak_ref_get(&source->frame));
  if (!frame) return;
  WebKitWebPage* page = webkit_web_process_extension_get_page(the_extension, source->page_id);
  const auto current = current_documents().find(webkit_frame_get_id(frame));
  const bool still_current = current != current_documents().end() && current->second == source->document;
  g_autofree char* text = still_current && page ? jsc_value_to_string(value) : nullptr;
  if (text && std::strlen(text) <= kMaxMessageBytes) {
    // The frame's document is the sender's (checked above); the main frame's
    // document says whether the tab shows a local file, which never speaks to
    // the browser through any of its frames.
    const std::string url = read_in_own_world(frame, "document.URL");
    const std::string origin = read_in_own_world(frame, "self.origin");
    // The engine offers no other way to the main frame from the page process.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    WebKitFrame* main_frame = webkit_web_page_get_main_frame(page);
    G_GNUC_END_IGNORE_DEPRECATIONS
    const std::string top_url = read_in_own_world(main_frame, "document.URL");
    if (!is_file_address(url) && !is_file_address(origin) && !is_file_address(top_url)) {
      g_autofree char* body = g_utf8_make_valid(text, -1);
      g_autofree char* address = g_utf8_make_valid(url.c_str(), -1);
      g_autofree char* sender_origin = g_utf8_make_valid(origin.c_str(), -1);
      // The message takes the floating parameters, and the page the floating message.
      GVariant* parameters =
          g_variant_new("(sssb)", body, address, sender_origin, webkit_frame_is_main_frame(frame));
      webkit_web_page_send_message_to_view(page, webkit_user_message_new(kPageMessage, parameters), nullptr,
                                           nullptr, nullptr);
    }
  }
}

void forget_frame(gpointer frame_id, GObject*) {
  current_documents().erase(GPOINTER_TO_SIZE(frame_id));
}

// Every new document of every frame gets its own window.ipc, bound to that document.
void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  g_autoptr(JSCContext) context = webkit_frame_get_js_context_for_script_world(frame, world);
  if (!context) return;
  static guint64 next_document = 1;
  const guint64 frame_id = webkit_frame_get_id(frame);
  const bool new_frame = !current_documents().contains(frame_id);
  current_documents()[frame_id] = next_document;
  if (new_frame) g_object_weak_ref(G_OBJECT(frame), forget_frame, GSIZE_TO_POINTER(frame_id));
  auto* source = new MessageSource;
  g_weak_ref_init(&source->frame, frame);
  source->page_id = webkit_web_page_get_id(page);
  source->document = next_document++;
  g_autoptr(JSCValue) post =
      jsc_value_new_function(context, "postMessage", G_CALLBACK(post_page_message), source,
                             free_message_source, G_TYPE_NONE, 1, JSC_TYPE_VALUE);
  g_autoptr(JSCValue) ipc = jsc_value_new_object(context, nullptr, nullptr);
  jsc_value_object_set_property(ipc, "postMessage", post);
  g_autoptr(JSCValue) global = jsc_context_get_global_object(context);
  jsc_value_object_set_property(global, "ipc", ipc);
}

}  // namespace

void install_page_messages(WebKitWebProcessExtension* extension) {
  the_extension = extension;
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
}

}  // namespace velmorin::webext
