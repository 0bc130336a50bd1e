#pragma once
// The engine environment: one network session for the profile (and one
// ephemeral session for private views, made on first use), the page-process
// extension and its rules, the private scheme that answers blocked requests,
// downloads and held-open permission requests.

#include <webkit/webkit.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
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
  // The shell allowed a main frame's navigation to `url` (see main_frame_guard.h).
  void allow_main_document(const std::string& url);
  // A main frame committed `url`: an allowance for it is used up everywhere.
  void main_document_committed(const std::string& url);

  void set_request_filter_rules(const RequestFilterRules& rules) override;
  void answer_permission(std::uint64_t id, bool allow) override;
  void clear_browsing_data(std::function<void(Status)> done) override;

 private:
  void configure_session(WebKitNetworkSession* session);
  static void on_initialize_extensions(WebKitWebContext* context, gpointer self);
  GVariant* initialization_data() const;
  static void on_download_started(WebKitNetworkSession*, WebKitDownload* download, gpointer self);

  WebEngineOptions options_;
  WebKitWebContext* context_ = nullptr;
  WebKitNetworkSession* session_ = nullptr;
  WebKitNetworkSession* private_session_ = nullptr;
  std::string rules_wire_;
  std::deque<std::string> main_documents_allowed_;                 // the latest, for processes started later
  std::map<std::uint64_t, WebKitPermissionRequest*> permissions_;  // referenced
  std::uint64_t next_permission_id_ = 1;
};

}  // namespace velmorin
