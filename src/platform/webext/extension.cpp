// The web-process extension. It runs inside every page process the engine
// starts and does the things the UI process cannot do safely:
//  - carry page messages (window.ipc.postMessage) together with the facts of
//    the document that really made the call (page_messages.cpp);
//  - hold back the main frame's document requests until the shell decided
//    them (main_frame_guard.cpp);
//  - run the request filter synchronously for every request of the pages it is
//    attached to, rewriting blocked requests to a private scheme that the UI
//    process answers with an empty 403.

#include <webkit/webkit-web-process-extension.h>

#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>

#include "platform/request_filter.h"
#include "platform/webext/main_frame_guard.h"
#include "platform/webext/page_messages.h"
#include "platform/webext/protocol.h"

namespace {

using velmorin::RequestDecider;

struct ExtensionState {
  WebKitWebProcessExtension* extension = nullptr;
  std::unique_ptr<RequestDecider> decider;
  std::unordered_set<guint64> filtered_pages;
};

ExtensionState& state() {
  static ExtensionState instance;
  return instance;
}

void apply_rules(GVariant* parameters) {
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(s)"))) return;
  const char* wire = nullptr;
  g_variant_get(parameters, "(&s)", &wire);
  state().decider = velmorin::make_request_decider(velmorin::decode_request_filter_rules(wire ? wire : ""));
}

gboolean on_send_request(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse*, gpointer) {
  auto& s = state();
  if (!s.decider || !s.filtered_pages.contains(webkit_web_page_get_id(page))) return FALSE;
  const char* uri = webkit_uri_request_get_uri(request);
  const char* page_uri = webkit_web_page_get_uri(page);
  if (uri && s.decider->blocks(uri, page_uri ? page_uri : "")) {
    webkit_uri_request_set_uri(request, velmorin::webext::kBlockedUrl);
  }
  return FALSE;
}

gboolean on_page_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  const char* name = webkit_user_message_get_name(message);
  if (std::strcmp(name, velmorin::webext::kFilterAttach) == 0) {
    state().filtered_pages.insert(webkit_web_page_get_id(page));
    return TRUE;
  }
  if (std::strcmp(name, velmorin::webext::kFilterDetach) == 0) {
    state().filtered_pages.erase(webkit_web_page_get_id(page));
    return TRUE;
  }
  return FALSE;
}

void on_page_destroyed(gpointer page_id, GObject*) {
  state().filtered_pages.erase(GPOINTER_TO_SIZE(page_id));
}

void on_page_created(WebKitWebProcessExtension*, WebKitWebPage* page, gpointer) {
  // First: a main document request it stops must not reach the filter either.
  velmorin::webext::guard_main_frame_navigations(page);
  g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), nullptr);
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_page_message), nullptr);
  g_object_weak_ref(G_OBJECT(page), on_page_destroyed, GSIZE_TO_POINTER(webkit_web_page_get_id(page)));
}

gboolean on_extension_message(WebKitWebProcessExtension*, WebKitUserMessage* message, gpointer) {
  const char* name = webkit_user_message_get_name(message);
  const bool allowed = std::strcmp(name, velmorin::webext::kMainNavigationAllowed) == 0;
  if (allowed || std::strcmp(name, velmorin::webext::kMainNavigationDone) == 0) {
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
  if (std::strcmp(webkit_user_message_get_name(message), velmorin::webext::kFilterRules) != 0) return FALSE;
  apply_rules(webkit_user_message_get_parameters(message));
  return TRUE;
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_process_extension_initialize_with_user_data(
    WebKitWebProcessExtension* extension, GVariant* user_data) {
  state().extension = extension;
  if (user_data && g_variant_is_of_type(user_data, G_VARIANT_TYPE("(sas)"))) {
    const char* wire = nullptr;
    GVariant* allowed = nullptr;
    g_variant_get(user_data, "(&s@as)", &wire, &allowed);
    apply_rules(g_variant_new("(s)", wire));
    velmorin::webext::allow_main_documents(allowed);
    g_variant_unref(allowed);
  }
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  g_signal_connect(extension, "user-message-received", G_CALLBACK(on_extension_message), nullptr);
  velmorin::webext::install_page_messages(extension);
}
