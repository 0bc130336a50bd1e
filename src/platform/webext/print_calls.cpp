#include "platform/webext/print_calls.h"

#include <memory>
#include <string>
#include <utility>

#include "platform/webext/own_world.h"
#include "platform/webext/protocol.h"

namespace velmorin::webext {
namespace {

WebKitWebProcessExtension* the_extension = nullptr;

// A frame's document, as a print of ours was made for it.
struct FrameDocument {
  GWeakRef frame;
  guint64 page_id = 0;
  std::string serial;
};

FrameDocument* new_frame_document(WebKitFrame* frame, guint64 page_id, std::string serial) {
  auto* document = new FrameDocument;
  g_weak_ref_init(&document->frame, frame);
  document->page_id = page_id;
  document->serial = std::move(serial);
  return document;
}

void free_frame_document(gpointer data) {
  auto* document = static_cast<FrameDocument*>(data);
  g_weak_ref_clear(&document->frame);
  delete document;
}

// A mark of each document in our own world, where the page cannot write: a
// print kept from a document the frame has left must not print the next one.
constexpr char kDocumentMark[] = "self.__velmorinPrintDocument";

// The frame, while it still shows the document.
WebKitFrame* frame_showing(FrameDocument& document) {
  auto* frame = static_cast<WebKitFrame*>(g_weak_ref_get(&document.frame));
  if (!frame) return nullptr;
  const std::string mark = std::string("String(") + kDocumentMark + ")";
  if (read_in_own_world(frame, mark.c_str()) == document.serial) return frame;
  g_object_unref(frame);
  return nullptr;
}

// The view has the word: the engine's print of the same frame follows it,
// from a world the page cannot reach (a reference to the page's own would
// keep its document alive for good).
void print_once_told(GObject* page, GAsyncResult* result, gpointer data) {
  std::unique_ptr<FrameDocument, decltype(&free_frame_document)> document(static_cast<FrameDocument*>(data),
                                                                          free_frame_document);
  g_autoptr(WebKitUserMessage) reply =
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(page), result, nullptr);
  if (g_autoptr(WebKitFrame) frame = frame_showing(*document)) run_in_own_world(frame, "print()");
}

// The word goes first, and the print only once the view has taken it: a
// message and the engine's print are not sure to reach the view in the order
// they were sent.
void tell_then_print(gpointer data) {
  auto* document = static_cast<FrameDocument*>(data);
  WebKitWebPage* page = webkit_web_process_extension_get_page(the_extension, document->page_id);
  g_autoptr(WebKitFrame) frame = page ? frame_showing(*document) : nullptr;
  if (!frame) return;
  // The message takes the floating parameters, and the page the floating message.
  GVariant* parameters = g_variant_new(kPrintAskedType, has_users_activation(frame));
  webkit_web_page_send_message_to_view(page, webkit_user_message_new(kPrintAsked, parameters), nullptr,
                                       print_once_told,
                                       new_frame_document(frame, document->page_id, document->serial));
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  g_autoptr(JSCContext) context = webkit_frame_get_js_context_for_script_world(frame, world);
  if (!context) return;
  static guint64 next_document = 1;
  auto* document = new_frame_document(frame, webkit_web_page_get_id(page), std::to_string(next_document++));
  run_in_own_world(frame, (std::string(kDocumentMark) + "='" + document->serial + "'").c_str());
  g_autoptr(JSCValue) global = jsc_context_get_global_object(context);
  g_autoptr(JSCValue) print = jsc_value_new_function(context, "print", G_CALLBACK(tell_then_print), document,
                                                     free_frame_document, G_TYPE_NONE, 0);
  jsc_value_object_set_property(global, "print", print);
}

}  // namespace

void report_print_calls(WebKitWebProcessExtension* extension) {
  the_extension = extension;
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
}

}  // namespace velmorin::webext
