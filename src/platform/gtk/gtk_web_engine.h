#pragma once
// The engine environment: one network session for the profile (and one
// ephemeral session for private views, made on first use), the page-process
// extension and its rules, the private scheme that answers blocked requests,
// downloads and held-open permission requests.

#include <webkit/webkit.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/gtk/glib_ref.h"
#include "platform/web_engine.h"

namespace velmorin {

class GtkWebEngineImpl final : public WebEngine, public std::enable_shared_from_this<GtkWebEngineImpl> {
 public:
  GtkWebEngineImpl(const WebEngineOptions& options, const std::string& extension_dir,
                   bool hardware_rendering);
  ~GtkWebEngineImpl() override;

  WebKitWebContext* context() const { return context_; }
  WebKitNetworkSession* session(bool private_mode);
  const WebEngineOptions& options() const { return options_; }
  // Whether pages may be composited on the graphics hardware.
  bool hardware_rendering() const { return hardware_rendering_; }

  // Keeps a permission request open; returns its id.
  std::uint64_t hold_permission(WebKitPermissionRequest* request);
  void set_request_filter_rules(const RequestFilterRules& rules) override;
  void set_https_only(bool enabled, const std::vector<std::string>& allowed_hosts) override;
  // Whether the request filter runs for a view's page (by its page id), in
  // every page process the view's pages may land in; a page never named here
  // is filtered. forget_page drops a page whose view is gone.
  void set_page_filtered(std::uint64_t page_id, bool filtered);
  void forget_page(std::uint64_t page_id);
  // WebSocket handshakes of a view with the filter on go through the engine's
  // own content rule list (compiled from the rules, asynchronously); while
  // it is not ready, or could not be made, such a view has no WebSocket.
  void filter_sockets_of(WebKitWebView* view, bool filtered);
  void answer_permission(std::uint64_t id, bool allow) override;
  void clear_browsing_data(std::function<void(Status)> done) override;

 private:
  void configure_session(WebKitNetworkSession* session);
  static void on_initialize_extensions(WebKitWebContext* context, gpointer self);
  static void on_download_started(WebKitNetworkSession*, WebKitDownload* download, gpointer self);

  WebEngineOptions options_;
  std::uint64_t last_download_id_ = 0;
  bool hardware_rendering_ = true;
  WebKitWebContext* context_ = nullptr;
  GObjectRef<WebKitNetworkSession> session_;
  GObjectRef<WebKitNetworkSession> private_session_;
  void update_extensions_initialization_data();
  // HTTPS-only mode as the page processes take it (floating).
  GVariant* https_only_variant() const;
  void compile_socket_filter();
  void apply_socket_filter(WebKitWebView* view);

  std::string rules_wire_;
  std::set<std::uint64_t> unfiltered_pages_;
  std::set<WebKitWebView*> socket_filtered_views_;
  GObjectRef<WebKitUserContentFilterStore> filter_store_;
  std::string own_filter_store_dir_;  // a temporary folder to remove, when the profile keeps no cache
  GBoxedRef<WebKitUserContentFilter, webkit_user_content_filter_unref> socket_filter_;
  bool socket_filter_ready_ = true;  // false while the current rules' list is missing
  std::uint64_t socket_filter_generation_ = 0;
  bool https_only_enabled_ = false;
  std::vector<std::string> https_only_allowed_hosts_;
  std::map<std::uint64_t, GObjectRef<WebKitPermissionRequest>> permissions_;
  std::uint64_t next_permission_id_ = 1;
};

}  // namespace velmorin
