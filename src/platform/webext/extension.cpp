// The web-process extension. It runs inside every page process the engine
// starts and does the things the UI process cannot do safely:
//  - carry page messages (window.ipc.postMessage) together with the facts of
//    the document that really made the call (page_messages.cpp);
//  - hold back the main frame's document requests until the shell decided
//    them (main_frame_guard.cpp);
//  - run the request filter synchronously for every request of every page
//    not exempted, rewriting blocked requests to a private scheme that the UI
//    process answers with an empty 403 (page_filter.cpp).

#include <webkit/webkit-web-process-extension.h>

#include <cstring>

#include "platform/webext/main_frame_guard.h"
#include "platform/webext/page_filter.h"
#include "platform/webext/page_messages.h"
#include "platform/webext/protocol.h"

namespace {

void on_page_created(WebKitWebProcessExtension*, WebKitWebPage* page, gpointer) {
  velmorin::webext::guard_main_frame_navigations(page);
}

gboolean on_extension_message(WebKitWebProcessExtension*, WebKitUserMessage* message, gpointer) {
  const char* name = webkit_user_message_get_name(message);
  const bool allowed = std::strcmp(name, velmorin::webext::kMainNavigationAllowed) == 0;
  if (!allowed && std::strcmp(name, velmorin::webext::kMainNavigationDone) != 0) return FALSE;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(s)"))) {
    const char* url = nullptr;
    g_variant_get(parameters, "(&s)", &url);
    if (allowed) {
      velmorin::webext::allow_main_document(url);
    } else {
      velmorin::webext::forget_main_document(url);
    }
  }
  return TRUE;
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_process_extension_initialize_with_user_data(
    WebKitWebProcessExtension* extension, GVariant* user_data) {
  if (user_data && g_variant_is_of_type(user_data, G_VARIANT_TYPE(velmorin::webext::kInitType))) {
    g_autoptr(GVariant) allowed = nullptr;
    g_variant_get_child(user_data, 2, "@as", &allowed);
    velmorin::webext::allow_main_documents(allowed);
  }
  // The guard's request hook goes first: a main document request it stops
  // must not reach the filter either.
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  g_signal_connect(extension, "user-message-received", G_CALLBACK(on_extension_message), nullptr);
  velmorin::webext::start_request_filter(extension, user_data);
  velmorin::webext::install_page_messages(extension);
}
