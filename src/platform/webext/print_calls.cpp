#include "platform/webext/print_calls.h"

#include <string>

#include "platform/webext/own_world.h"
#include "platform/webext/protocol.h"

namespace velmorin::webext {
namespace {

WebKitWebProcessExtension* the_extension = nullptr;

struct PrintCall {
  GWeakRef frame;
  guint64 page_id = 0;
  std::string document;  // the serial of the frame's document it was made for
};

// A mark of each document in our own world, where the page cannot write: a
// print kept from a document the frame has left must not print the next one.
constexpr char kDocumentMark[] = "self.__velmorinPrintDocument";

void free_print_call(gpointer data) {
  auto* call = static_cast<PrintCall*>(data);
  g_weak_ref_clear(&call->frame);
  delete call;
}

void print_after_word(gpointer data) {
  auto* call = static_cast<PrintCall*>(data);
  g_autoptr(WebKitFrame) frame = static_cast<WebKitFrame*>(g_weak_ref_get(&call->frame));
  WebKitWebPage* page = webkit_web_process_extension_get_page(the_extension, call->page_id);
  if (!frame || !page) return;
  const std::string mark = std::string("String(") + kDocumentMark + ")";
  if (read_in_own_world(frame, mark.c_str()) != call->document) return;
  // Sent before the engine's own call, on the same way to the view: the view
  // has the word by the time the print reaches it.
  GVariant* parameters = g_variant_new(kPrintAskedType, has_users_activation(frame));
  webkit_web_page_send_message_to_view(page, webkit_user_message_new(kPrintAsked, parameters), nullptr, nullptr,
                                       nullptr);
  // The engine's print of the same frame, from a world the page cannot reach
  // (a reference to the page's own would keep its document alive for good).
  run_in_own_world(frame, "print()");
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  g_autoptr(JSCContext) context = webkit_frame_get_js_context_for_script_world(frame, world);
  if (!context) return;
  static guint64 next_document = 1;
  auto* call = new PrintCall;
  g_weak_ref_init(&call->frame, frame);
  call->page_id = webkit_web_page_get_id(page);
  call->document = std::to_string(next_document++);
  run_in_own_world(frame, (std::string(kDocumentMark) + "='" + call->document + "'").c_str());
  g_autoptr(JSCValue) global = jsc_context_get_global_object(context);
  g_autoptr(JSCValue) print = jsc_value_new_function(context, "print", G_CALLBACK(print_after_word), call,
                                                     free_print_call, G_TYPE_NONE, 0);
  jsc_value_object_set_property(global, "print", print);
}

}  // namespace

void report_print_calls(WebKitWebProcessExtension* extension) {
  the_extension = extension;
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
}

}  // namespace velmorin::webext
