#include "platform/webext/page_states.h"

#include "platform/webext/own_world.h"
#include "platform/webext/protocol.h"

namespace velmorin::webext {
namespace {

// The page's address follows its main frame: it moves to a load's address
// when the load starts, is redirected or commits, and to the document's own
// new address after a same-document navigation. Only then does it name the
// document that is in the main frame (read where the page cannot redefine
// it); a load under way names another one, which is not there yet. A frame's
// own changes never move it.
void on_page_address(WebKitWebPage* page, GParamSpec*, gpointer) {
  const char* address = webkit_web_page_get_uri(page);
  if (!address || !*address) return;
  // The engine offers no other way to the main frame from the page process.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  WebKitFrame* main_frame = webkit_web_page_get_main_frame(page);
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (!main_frame || read_in_own_world(main_frame, "document.URL") != address) return;
  // A page that adds states without the user acting on it must not keep
  // the user's Back from leaving it; whether the user just did is the
  // document's transient activation.
  const bool gesture = has_users_activation(main_frame);
  // The message takes the floating parameters, and the page the floating message.
  GVariant* parameters = g_variant_new(kSameDocumentType, webkit_web_page_get_id(page), address, gesture);
  webkit_web_page_send_message_to_view(page, webkit_user_message_new(kSameDocument, parameters), nullptr,
                                       nullptr, nullptr);
}

}  // namespace

void watch_page_states(WebKitWebPage* page) {
  g_signal_connect(page, "notify::uri", G_CALLBACK(on_page_address), nullptr);
}

}  // namespace velmorin::webext
