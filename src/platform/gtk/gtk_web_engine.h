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

#include "platform/web_engine.h"

namespace velmorin {

class GtkWebEngineImpl final : public WebEngine, public std::enable_shared_from_this<GtkWebEngineImpl> {
 public:
  GtkWebEngineImpl(const WebEngineOptions& options, const std::string& extension_dir);
  ~GtkWebEngineImpl() override;

  WebKitWebContext* context() const { return context_; }
  WebKitNetworkSession* session(bool private_mode);
  const WebEngineOptions& options() const { return options_; }

  // Keeps a permission request open; returns its id.
  std::uint64_t hold_permission(WebKitPermissionRequest* request);

  void set_request_filter_rules(const RequestFilterRules& rules) override;
  // Whether the request filter runs for a view's page (by its page id), in
  // every page process the view's pages may land in; a page never named here
  // is filtered. forget_page drops a page whose view is gone.
  void set_page_filtered(std::uint64_t page_id, bool filtered);
  void forget_page(std::uint64_t page_id);
  void answer_permission(std::uint64_t id, bool allow) override;
  void clear_browsing_data(std::function<void(Status)> done) override;

 private:
  void configure_session(WebKitNetworkSession* session);
  static void on_initialize_extensions(WebKitWebContext* context, gpointer self);
  static void on_download_started(WebKitNetworkSession*, WebKitDownload* download, gpointer self);

  WebEngineOptions options_;
  WebKitWebContext* context_ = nullptr;
  WebKitNetworkSession* session_ = nullptr;
  WebKitNetworkSession* private_session_ = nullptr;
  void update_extensions_initialization_data();

  std::string rules_wire_;
  std::set<std::uint64_t> unfiltered_pages_;
  std::map<std::uint64_t, WebKitPermissionRequest*> permissions_;  // referenced
  std::uint64_t next_permission_id_ = 1;
};

}  // namespace velmorin
