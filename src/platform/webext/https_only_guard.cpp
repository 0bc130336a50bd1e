#include "platform/webext/https_only_guard.h"

#include <string>
#include <unordered_map>

#include "base/ascii.h"
#include "platform/webext/protocol.h"
#include "privacy/https_only.h"

namespace velmorin::webext {
namespace {

struct PageGuard {
  // The page's address changed: the main frame started a load, whose
  // document request comes next with that address.
  bool main_load_started = false;
  // The main document request on its way, to know its redirects by.
  std::string main_request;
};

// Off until the UI process says otherwise: it says so before any page loads.
HttpsOnlyState& https_only() {
  static HttpsOnlyState instance{{}, false};
  return instance;
}

std::unordered_map<guint64, PageGuard>& guards() {
  static std::unordered_map<guint64, PageGuard> instance;
  return instance;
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
  PageGuard& guard = guards()[webkit_web_page_get_id(page)];
  const char* uri = webkit_uri_request_get_uri(request);
  const std::string url = uri ? uri : "";
  // Only this guard sends requests to its scheme; a page or a server that
  // names it gets nothing from it.
  if (starts_with_ascii_nocase(url, std::string(kHttpsOnlyStopScheme) + ":")) {
    webkit_uri_request_set_uri(request, kBlockedUrl);
    return FALSE;
  }
  if (!is_main_document_request(guard, page, url, redirected)) return FALSE;
  guard.main_load_started = false;
  if (should_upgrade_to_https(https_only(), url)) {
    // Nothing leaves: the load fails at the stop scheme, naming the address.
    guard.main_request.clear();
    g_autofree char* escaped = g_uri_escape_string(url.c_str(), nullptr, FALSE);
    const std::string stop = std::string(kHttpsOnlyStopScheme) + ":" + escaped;
    webkit_uri_request_set_uri(request, stop.c_str());
    return FALSE;
  }
  guard.main_request = url;
  return FALSE;
}

void on_uri_changed(WebKitWebPage* page, GParamSpec*, gpointer) {
  guards()[webkit_web_page_get_id(page)].main_load_started = true;
}

// Once the main document is in, a request from the same address is a frame's.
void on_document_loaded(WebKitWebPage* page, gpointer) {
  guards()[webkit_web_page_get_id(page)] = PageGuard{};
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
  g_object_weak_ref(G_OBJECT(page), on_page_gone, GSIZE_TO_POINTER(webkit_web_page_get_id(page)));
}

void set_https_only(GVariant* state) {
  if (!state || !g_variant_is_of_type(state, G_VARIANT_TYPE(kHttpsOnlyType))) return;
  gboolean enabled = FALSE;
  GVariantIter* hosts = nullptr;
  g_variant_get(state, "(bas)", &enabled, &hosts);
  HttpsOnlyState next{{}, static_cast<bool>(enabled)};
  const char* host = nullptr;
  while (g_variant_iter_next(hosts, "&s", &host)) next.allowed_hosts.insert(host);
  g_variant_iter_free(hosts);
  https_only() = std::move(next);
}

}  // namespace velmorin::webext
