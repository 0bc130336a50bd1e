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
  // The address of the main document request last held for the shell. The
  // page's address may stay on it after the held load failed, so the shell's
  // load of it starts without a change of address.
  std::string held;
};

// Addresses the shell allowed as a main frame's, not yet requested. Kept for
// the whole process, and given to every process: a navigation may move a view
// to a new page object or a new process after the shell decided it.
std::multiset<std::string>& allowed_addresses() {
  static std::multiset<std::string> instance;
  return instance;
}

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
  return (guard.main_load_started || url == guard.held) && page_url && url == page_url;
}

gboolean on_send_request(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse* redirected,
                         gpointer) {
  PageGuard& guard = guard_of(page);
  const char* uri = webkit_uri_request_get_uri(request);
  const std::string url = uri ? uri : "";
  // Only network loads need the shell's word; the shell's own documents are
  // written into about:blank and must stay.
  const bool network = g_str_has_prefix(url.c_str(), "http://") || g_str_has_prefix(url.c_str(), "https://");
  if (!network || !is_main_document_request(guard, page, url, redirected)) return FALSE;
  guard.main_load_started = false;
  guard.held.clear();
  auto& allowed_now = allowed_addresses();
  if (const auto allowed = allowed_now.find(url); allowed != allowed_now.end()) {
    allowed_now.erase(allowed);
    guard.main_request = url;
    return FALSE;
  }
  guard.main_request.clear();
  guard.held = url;
  // Nothing leaves: the request goes to the UI process, which asks the shell.
  g_autofree char* escaped = g_uri_escape_string(url.c_str(), nullptr, FALSE);
  const std::string decide =
      std::string(kDecideScheme) + ":" + (redirected ? kDecideRedirect : kDecideNavigation) + escaped;
  webkit_uri_request_set_uri(request, decide.c_str());
  return FALSE;
}

void on_uri_changed(WebKitWebPage* page, GParamSpec*, gpointer) {
  guard_of(page).main_load_started = true;
}

// Once the main document is in, a request from the same address is a frame's.
void on_document_loaded(WebKitWebPage* page, gpointer) {
  PageGuard& guard = guard_of(page);
  guard.main_request.clear();
  guard.main_load_started = false;
  guard.held.clear();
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
  WebKitWebFormManager* forms = webkit_web_page_get_form_manager(page, nullptr);
  g_signal_connect_object(forms, "will-submit-form", G_CALLBACK(on_will_submit_form), page,
                          G_CONNECT_DEFAULT);
  g_object_weak_ref(G_OBJECT(page), on_page_gone, GSIZE_TO_POINTER(webkit_web_page_get_id(page)));
}

void allow_main_document(const std::string& url) {
  // A few at most are ever outstanding; those of abandoned loads go.
  if (allowed_addresses().size() >= 16) allowed_addresses().clear();
  allowed_addresses().insert(url);
}

void forget_main_document(const std::string& url) {
  allowed_addresses().erase(url);
}

void allow_main_documents(GVariant* addresses) {
  if (!addresses || !g_variant_is_of_type(addresses, G_VARIANT_TYPE("as"))) return;
  GVariantIter iter;
  const char* url = nullptr;
  g_variant_iter_init(&iter, addresses);
  while (g_variant_iter_next(&iter, "&s", &url)) allow_main_document(url);
}

}  // namespace velmorin::webext
