// The web-process extension. It runs inside every page process the engine
// starts and does the things the UI process cannot do safely:
//  - carry page messages (window.ipc.postMessage) together with the facts of
//    the document that really made the call (page_messages.cpp);
//  - stop the main frame's document requests that HTTPS-only mode refuses
//    before they leave (https_only_guard.cpp);
//  - run the request filter synchronously for every request of every page
//    not exempted, rewriting blocked requests to a private scheme that the UI
//    process answers with an empty 403 (page_filter.cpp);
//  - tell the view when the main frame's document changes its own address
//    without a load (page_states.cpp);
//  - answer the view's probe once everything sent before it is taken;
//  - give each document its full screen calls as it starts
//    (fullscreen_calls.cpp);
//  - tell the view whether the frame that calls print() or
//    execCommand('print') has the user's activation, in a word that goes
//    with that frame's print alone (print_calls.cpp).

#include <webkit/webkit-web-process-extension.h>

#include <cstring>

#include "platform/webext/fullscreen_calls.h"
#include "platform/webext/https_only_guard.h"
#include "platform/webext/page_filter.h"
#include "platform/webext/page_messages.h"
#include "platform/webext/page_states.h"
#include "platform/webext/print_calls.h"
#include "platform/webext/protocol.h"

namespace {

gboolean on_page_message(WebKitWebPage*, WebKitUserMessage* message, gpointer) {
  if (std::strcmp(webkit_user_message_get_name(message), velmorin::webext::kLoadProbe) != 0) return FALSE;
  webkit_user_message_send_reply(message, webkit_user_message_new(velmorin::webext::kLoadProbe, nullptr));
  return TRUE;
}

void on_page_created(WebKitWebProcessExtension*, WebKitWebPage* page, gpointer) {
  velmorin::webext::guard_main_frame_navigations(page);
  velmorin::webext::watch_page_states(page);
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_page_message), nullptr);
}

gboolean on_extension_message(WebKitWebProcessExtension*, WebKitUserMessage* message, gpointer) {
  if (std::strcmp(webkit_user_message_get_name(message), velmorin::webext::kHttpsOnly) != 0) return FALSE;
  velmorin::webext::set_https_only(webkit_user_message_get_parameters(message));
  return TRUE;
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_process_extension_initialize_with_user_data(
    WebKitWebProcessExtension* extension, GVariant* user_data) {
  if (user_data && g_variant_is_of_type(user_data, G_VARIANT_TYPE(velmorin::webext::kInitType))) {
    g_autoptr(GVariant) https_only = g_variant_get_child_value(user_data, 2);
    velmorin::webext::set_https_only(https_only);
  }
  // The guard's request hook goes first: a main document request it stops
  // must not reach the filter either.
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  g_signal_connect(extension, "user-message-received", G_CALLBACK(on_extension_message), nullptr);
  velmorin::webext::start_request_filter(extension, user_data);
  velmorin::webext::install_page_messages(extension);
  velmorin::webext::fix_fullscreen_calls_at_document_start();
  velmorin::webext::report_print_calls(extension);
}
