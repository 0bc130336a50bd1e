#include "platform/webext/main_frame_guard.h"

#include <cstring>
#include <set>
#include <string>
#include <unordered_map>

#include "platform/webext/protocol.h"

namespace velmorin::webext {
namespace {

struct PageGuard {
  // The page's address changed: the main frame started a load, whose
  // document request comes next with that address.
  bool main_load_started = false;
  // The main document request on its way, to know its redirects by.
  std::string main_request;
  // Addresses the shell allowed as the main frame's, not yet requested.
  std::multiset<std::string> allowed;
};

std::unordered_map<guint64, PageGuard>& guards() {
  static std::unordered_map<guint64, PageGuard> instance;
  return instance;
}

PageGuard& guard_of(WebKitWebPage* page) {
  return guards()[webkit_web_page_get_id(page)];
}

void send_to_view(WebKitWebPage* page, const char* name, GVariant* parameters) {
  webkit_web_page_send_message_to_view(page, webkit_user_message_new(name, parameters), nullptr, nullptr,
                                       nullptr);
}

bool is_main_document_request(const PageGuard& guard, WebKitWebPage* page, const std::string& url,
                              WebKitURIResponse* redirected) {
  if (redirected) {
    const char* from = webkit_uri_response_get_uri(redirected);
    return !guard.main_request.empty() && from && guard.main_request == from;
  }
  const char* page_url = webkit_web_page_get_uri(page);
  return guard.main_load_started && page_url && url == page_url;
}

gboolean on_send_request(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse* redirected,
                         gpointer) {
  PageGuard& guard = guard_of(page);
  const char* uri = webkit_uri_request_get_uri(request);
  const std::string url = uri ? uri : "";
  if (!is_main_document_request(guard, page, url, redirected)) return FALSE;
  guard.main_load_started = false;
  if (const auto allowed = guard.allowed.find(url); allowed != guard.allowed.end()) {
    guard.allowed.erase(allowed);
    guard.main_request = url;
    return FALSE;
  }
  guard.main_request.clear();
  send_to_view(page, kMainNavigationStopped, g_variant_new("(sb)", url.c_str(), redirected != nullptr));
  return TRUE;  // cancelled: nothing leaves
}

void on_uri_changed(WebKitWebPage* page, GParamSpec*, gpointer) {
  guard_of(page).main_load_started = true;
}

// Once the main document is in, a request from the same address is a frame's.
void on_document_loaded(WebKitWebPage* page, gpointer) {
  PageGuard& guard = guard_of(page);
  guard.main_request.clear();
  guard.main_load_started = false;
}

gboolean on_view_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (std::strcmp(webkit_user_message_get_name(message), kMainNavigationAllowed) != 0) return FALSE;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(s)"))) return TRUE;
  const char* url = nullptr;
  g_variant_get(parameters, "(&s)", &url);
  PageGuard& guard = guard_of(page);
  // A few at most are ever outstanding; old ones of abandoned loads go first.
  if (guard.allowed.size() >= 8) guard.allowed.clear();
  guard.allowed.insert(url);
  return TRUE;
}

// The form's target is known here before the engine asks the UI process
// about the navigation; the view learns it first (messages keep their order).
void on_will_submit_form(WebKitWebFormManager*, JSCValue*, WebKitFrame*, WebKitFrame* target, gpointer page) {
  if (!target || !webkit_frame_is_main_frame(target)) return;
  send_to_view(static_cast<WebKitWebPage*>(page), kMainFrameFormSubmit, nullptr);
}

void on_page_gone(gpointer page_id, GObject*) {
  guards().erase(GPOINTER_TO_SIZE(page_id));
}

}  // namespace

void guard_main_frame_navigations(WebKitWebPage* page) {
  guards().emplace(webkit_web_page_get_id(page), PageGuard{});
  g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), nullptr);
  g_signal_connect(page, "notify::uri", G_CALLBACK(on_uri_changed), nullptr);
  g_signal_connect(page, "document-loaded", G_CALLBACK(on_document_loaded), nullptr);
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_view_message), nullptr);
  WebKitWebFormManager* forms = webkit_web_page_get_form_manager(page, nullptr);
  g_signal_connect_object(forms, "will-submit-form", G_CALLBACK(on_will_submit_form), page,
                          G_CONNECT_DEFAULT);
  g_object_weak_ref(G_OBJECT(page), on_page_gone, GSIZE_TO_POINTER(webkit_web_page_get_id(page)));
}

}  // namespace velmorin::webext
