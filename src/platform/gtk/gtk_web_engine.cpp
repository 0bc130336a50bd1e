/*
 * Owns the engine-wide state that web views share: the network sessions, the request filter,
 * HTTPS-only mode, the WebSocket filter, pending permission requests and download reports. Changes
 * to the filter or HTTPS-only mode are stored first, then put in the start-up data for new page
 * processes and sent as a message to the running ones. The WebSocket filter is compiled
 * asynchronously instead, and filtered views have WebSocket off until it is ready. Signal handlers
 * on the context and the sessions carry a bare pointer to the engine, so the destructor
 * disconnects them before it releases anything else they use.
 */
#include "platform/gtk/gtk_web_engine.h"

#include <malloc.h>

#include <cstdio>
#include <filesystem>

#include "base/xdg_dirs.h"
#include "platform/download_destination.h"
#include "platform/gtk/engine_features.h"
#include "platform/gtk/gtk_webview.h"
#include "platform/gtk/navigation_gate.h"
#include "platform/gtk/socket_filter_rules.h"
#include "platform/webext/protocol.h"

namespace velmorin {
namespace {

// The context is the process's default one, so its one-time setup is done once.
bool g_context_ready = false;

// Gives a complete response with an empty body, status 403 and a fixed reason, where the two
// handlers below make the load fail instead.
void answer_blocked_request(WebKitURISchemeRequest* request, gpointer) {
  g_autoptr(GInputStream) empty = g_memory_input_stream_new();
  g_autoptr(WebKitURISchemeResponse) response = webkit_uri_scheme_response_new(empty, 0);
  webkit_uri_scheme_response_set_status(response, 403, webext::kBlockedReason);
  webkit_uri_scheme_request_finish_with_response(request, response);
}

// A main document request a page process refused for HTTPS-only mode (see
// webext::kHttpsOnlyStopScheme): nothing is loaded from it. It fails, and the
// view learns of it from its failed load.
void refuse_https_only_request(WebKitURISchemeRequest* request, gpointer) {
  g_autoptr(GError) refused =
      g_error_new_literal(WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, "refused by HTTPS-only mode");
  webkit_uri_scheme_request_finish_error(request, refused);
}

// A qev: address is the shell's to open, never the engine's to load. The
// scheme is known to the engine only so that a navigation to it starts a load
// that fails here: the main frame's failure tells the view that the tab asked
// for it (see GateDecision::MainFrameOnly), a frame's goes nowhere.
void refuse_qev_request(WebKitURISchemeRequest* request, gpointer) {
  g_autoptr(GError) refused = g_error_new_literal(WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL,
                                                  "qev: addresses are opened by the browser");
  webkit_uri_scheme_request_finish_error(request, refused);
}

// The one name under which the filter is saved in the store and later removed from a view's
// content manager, so a new filter takes the place of the old one in both.
constexpr char kSocketFilterId[] = "velmorin-sockets";

// The message takes the floating parameters, and the context the floating message.
void send_to_all_extensions(WebKitWebContext* context, const char* name, GVariant* parameters) {
  webkit_web_context_send_message_to_all_extensions(context, webkit_user_message_new(name, parameters));
}

// A folder set in the options wins over the user's own download folder. It is looked up as each
// download starts.
std::filesystem::path downloads_folder(const WebEngineOptions& options) {
  if (!options.download_dir.empty()) return options.download_dir;
  return user_download_dir_of_process();
}

// The download's own copies of the reports of the view that started it: the
// view (its tab) may close long before the download ends, and its end must
// still be reported.
struct DownloadWatch {
  std::function<void(const WebDownloadStart&)> on_started;
  std::function<void(const WebDownloadEnd&)> on_finished;
  std::uint64_t id = 0;
  std::string url;
  std::string path;
  std::filesystem::path folder;
  bool failed = false;
  bool reserved = false;  // the file at `path` was made for this download
};

}  // namespace

GtkWebEngineImpl::GtkWebEngineImpl(const WebEngineOptions& options, const std::string& extension_dir,
                                   bool hardware_rendering)
    : options_(options), hardware_rendering_(hardware_rendering) {
  // The default context is shared by the whole process and outlives this object. The extension
  // folder given by the first engine therefore holds for later ones too.
  context_ = webkit_web_context_get_default();
  if (!g_context_ready) {
    g_context_ready = true;
    webkit_web_context_set_web_process_extensions_directory(context_, extension_dir.c_str());
    webkit_web_context_register_uri_scheme(context_, webext::kBlockedScheme, answer_blocked_request, nullptr,
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, webext::kBlockedScheme);
    // Without this mark, a request to the scheme from an HTTPS page would count as mixed content
    // and could be stopped before the handler answers it.
    webkit_security_manager_register_uri_scheme_as_secure(security, webext::kBlockedScheme);
    webkit_web_context_register_uri_scheme(context_, webext::kHttpsOnlyStopScheme, refuse_https_only_request,
                                           nullptr, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(security, webext::kHttpsOnlyStopScheme);
    webkit_web_context_register_uri_scheme(context_, kQevScheme, refuse_qev_request, nullptr, nullptr);
  }
  // This stays outside the one-time block because the handler needs this engine's own state; the
  // destructor takes it off again.
  g_signal_connect(context_, "initialize-web-process-extensions", G_CALLBACK(on_initialize_extensions), this);

  // With neither folder set, nothing of the session is kept on disk. The cookie file needs the
  // data folder, so a cache folder alone gives no persistent cookies.
  if (options.data_dir.empty() && options.cache_dir.empty()) {
    session_.reset(webkit_network_session_new_ephemeral());
  } else {
    session_.reset(webkit_network_session_new(options.data_dir.c_str(), options.cache_dir.c_str()));
    if (!options.data_dir.empty()) {
      const std::string cookies = (std::filesystem::path(options.data_dir) / "cookies.sqlite").string();
      webkit_cookie_manager_set_persistent_storage(webkit_network_session_get_cookie_manager(session_.get()),
                                                   cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    }
  }
  configure_session(session_.get());
}

GtkWebEngineImpl::~GtkWebEngineImpl() {
  g_signal_handlers_disconnect_by_data(context_, this);
  // Released here, in this order, and before the store's folder goes.
  for (auto& [id, request] : permissions_) {
    // Requests still waiting for an answer are refused, so that no page is left without one.
    webkit_permission_request_deny(request.get());
    request.reset();
  }
  for (GObjectRef<WebKitNetworkSession>* session : {&session_, &private_session_}) {
    if (!*session) continue;
    // Others may still hold a reference to the session, so dropping ours need not end it; its
    // signal must not reach this object afterwards.
    g_signal_handlers_disconnect_by_data(session->get(), this);
    session->reset();
  }
  socket_filter_.reset();
  filter_store_.reset();
  // Set only when a temporary folder was made here, so a store under the cache folder stays on
  // disk.
  if (!own_filter_store_dir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(own_filter_store_dir_, ignored);
  }
}

void GtkWebEngineImpl::configure_session(WebKitNetworkSession* session) {
  // With ITP on, WebKit handles third-party cookies in its own way and treats the no-third-party
  // policy as accept-always. It has to be off for the policy below to take effect.
  webkit_network_session_set_itp_enabled(session, FALSE);
  webkit_cookie_manager_set_accept_policy(webkit_network_session_get_cookie_manager(session),
                                          options_.block_third_party_cookies
                                              ? WEBKIT_COOKIE_POLICY_ACCEPT_NO_THIRD_PARTY
                                              : WEBKIT_COOKIE_POLICY_ACCEPT_ALWAYS);
  g_signal_connect(session, "download-started", G_CALLBACK(on_download_started), this);
}

// The private session is made at the first request for one and then shared by later private
// requests until the engine goes. It gets the same cookie policy and download reports as the
// normal one.
WebKitNetworkSession* GtkWebEngineImpl::session(bool private_mode) {
  if (!private_mode) return session_.get();
  if (!private_session_) {
    private_session_.reset(webkit_network_session_new_ephemeral());
    configure_session(private_session_.get());
  }
  return private_session_.get();
}

void GtkWebEngineImpl::on_initialize_extensions(WebKitWebContext*, gpointer data) {
  static_cast<GtkWebEngineImpl*>(data)->update_extensions_initialization_data();
}

// Processes started from now on get the filter's and the guard's whole state;
// the running ones get each change as a message.
void GtkWebEngineImpl::update_extensions_initialization_data() {
  // g_variant_new below consumes the builder, so it is not cleared here. With page 7 unfiltered
  // and HTTPS-only mode off with no hosts, the tuple is (rules, [7], (false, [])).
  GVariantBuilder unfiltered;
  g_variant_builder_init(&unfiltered, G_VARIANT_TYPE("at"));
  for (const std::uint64_t page_id : unfiltered_pages_) g_variant_builder_add(&unfiltered, "t", page_id);
  // The context takes the floating data; its type is webext::kInitType.
  webkit_web_context_set_web_process_extensions_initialization_user_data(
      context_, g_variant_new("(sat@(bas))", rules_wire_.c_str(), &unfiltered, https_only_variant()));
}

// Builds a new floating variant at each call, because whoever receives it takes it over; one
// result must not be handed to two receivers.
GVariant* GtkWebEngineImpl::https_only_variant() const {
  GVariantBuilder hosts;
  g_variant_builder_init(&hosts, G_VARIANT_TYPE("as"));
  for (const auto& host : https_only_allowed_hosts_) g_variant_builder_add(&hosts, "s", host.c_str());
  return g_variant_new(webext::kHttpsOnlyType, https_only_enabled_, &hosts);
}

// The fields are set before the start-up data and the message are built, since both read them. The
// host list replaces the earlier one and is not merged with it.
void GtkWebEngineImpl::set_https_only(bool enabled, const std::vector<std::string>& allowed_hosts) {
  https_only_enabled_ = enabled;
  https_only_allowed_hosts_ = allowed_hosts;
  update_extensions_initialization_data();
  send_to_all_extensions(context_, webext::kHttpsOnly, https_only_variant());
}

// The encoded form is the stored one: compile_socket_filter decodes it again, so it must be
// assigned before that call.
void GtkWebEngineImpl::set_request_filter_rules(const RequestFilterRules& rules) {
  rules_wire_ = encode_request_filter_rules(rules);
  update_extensions_initialization_data();
  send_to_all_extensions(context_, webext::kFilterRules,
                         g_variant_new(webext::kFilterRulesType, rules_wire_.c_str()));
  compile_socket_filter();
}

// Starts a new compilation and makes any running one stale by raising the generation. If rules
// arrive twice, the first result comes back with generation 1, finds 2 and is dropped, whichever
// finishes first.
void GtkWebEngineImpl::compile_socket_filter() {
  const auto generation = ++socket_filter_generation_;
  socket_filter_.reset();
  const RequestFilterRules rules = decode_request_filter_rules(rules_wire_);
  // Empty rules need no filter, so views are ready at once. Otherwise the loop below turns
  // WebSocket off in filtered views until the compilation ends, so that no socket opens unfiltered
  // meanwhile.
  socket_filter_ready_ = rules.empty();
  for (WebKitWebView* view : socket_filtered_views_) apply_socket_filter(view);
  if (rules.empty()) return;

  // The store and its folder are made once and kept for later rules. When no folder can be had,
  // the store stays unset and the next change of rules tries again.
  if (!filter_store_) {
    std::string folder;
    if (!options_.cache_dir.empty()) {
      folder = (std::filesystem::path(options_.cache_dir) / "content-filters").string();
    } else if (g_autofree char* made = g_dir_make_tmp("velmorin-filters-XXXXXX", nullptr)) {
      folder = own_filter_store_dir_ = made;
    }
    if (folder.empty()) {
      std::fputs(
          "tracker blocking: no folder for the WebSocket filter; WebSocket stays off in filtered tabs\n",
          stderr);
      return;
    }
    filter_store_.reset(webkit_user_content_filter_store_new(folder.c_str()));
  }
  struct Compile {
    std::weak_ptr<GtkWebEngineImpl> engine;
    std::uint64_t generation;
  };
  const std::string list = socket_filter_rule_list(rules);
  // The bytes are a copy, so the list may go out of scope while the save is still running.
  g_autoptr(GBytes) source = g_bytes_new(list.data(), list.size());
  webkit_user_content_filter_store_save(
      filter_store_.get(), kSocketFilterId, source, nullptr,
      [](GObject* store, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Compile> compile(static_cast<Compile*>(data));
        g_autoptr(GError) error = nullptr;
        // The result is taken before the checks below, so a filter that comes too late is still
        // released.
        g_autoptr(WebKitUserContentFilter) filter = webkit_user_content_filter_store_save_finish(
            WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error);
        // The engine may have gone while the filter was compiled; the weak pointer tells. It works
        // only for an engine held by a shared_ptr, since otherwise it is empty and the result is
        // dropped.
        const auto engine = compile->engine.lock();
        if (!engine || compile->generation != engine->socket_filter_generation_) return;
        if (!filter) {
          std::fprintf(stderr, "tracker blocking: the WebSocket filter could not be made: %s\n",
                       error ? error->message : "unknown error");
          return;  // not ready: WebSocket stays off in filtered views
        }
        // Hands the reference over to the member; the local pointer becomes null and does not
        // release it a second time.
        engine->socket_filter_.reset(static_cast<WebKitUserContentFilter*>(g_steal_pointer(&filter)));
        engine->socket_filter_ready_ = true;
        for (WebKitWebView* view : engine->socket_filtered_views_) engine->apply_socket_filter(view);
        // Compiling whole block lists leaves tens of megabytes freed but kept.
        malloc_trim(0);
      },
      new Compile{weak_from_this(), generation});
}

// Brings one view in line with the current state and may be repeated. An unfiltered view has
// WebSocket on and no filter; a filtered one has it off until ready, then on, with the filter if
// the rules gave one.
void GtkWebEngineImpl::apply_socket_filter(WebKitWebView* view) {
  const bool filtered = socket_filtered_views_.contains(view);
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  webkit_user_content_manager_remove_filter_by_id(content, kSocketFilterId);
  if (filtered && socket_filter_) webkit_user_content_manager_add_filter(content, socket_filter_.get());
  set_engine_feature(webkit_web_view_get_settings(view), "WebSocket", !filtered || socket_filter_ready_);
}

// The set holds bare pointers that later rule changes walk through, so a view must be taken out
// with false before it is destroyed. That call uses the view too, so it has to come while the view
// is alive.
void GtkWebEngineImpl::filter_sockets_of(WebKitWebView* view, bool filtered) {
  if (filtered) {
    socket_filtered_views_.insert(view);
  } else {
    socket_filtered_views_.erase(view);
  }
  apply_socket_filter(view);
}

// Only the exceptions are stored: a page that is not in the set counts as filtered, and a new page
// needs no entry.
void GtkWebEngineImpl::set_page_filtered(std::uint64_t page_id, bool filtered) {
  if (filtered) {
    unfiltered_pages_.erase(page_id);
  } else {
    unfiltered_pages_.insert(page_id);
  }
  update_extensions_initialization_data();
  send_to_all_extensions(
      context_, webext::kFilterPageState,
      g_variant_new(webext::kFilterPageStateType, static_cast<guint64>(page_id), filtered));
}

// Running processes get no message here; only the start-up data for later ones is renewed, and
// only when the page was in the set.
void GtkWebEngineImpl::forget_page(std::uint64_t page_id) {
  if (unfiltered_pages_.erase(page_id) > 0) update_extensions_initialization_data();
}

// The added reference keeps the request alive until answer_permission or the destructor settles
// it. Ids count upwards, so a late answer cannot hit a newer request.
std::uint64_t GtkWebEngineImpl::hold_permission(WebKitPermissionRequest* request) {
  const auto id = next_permission_id_++;
  permissions_[id].reset(WEBKIT_PERMISSION_REQUEST(g_object_ref(request)));
  return id;
}

void GtkWebEngineImpl::answer_permission(std::uint64_t id, bool allow) {
  const auto it = permissions_.find(id);
  if (it == permissions_.end()) return;
  // The request leaves the map before it is answered, so a second answer with the same id, even
  // one made during the call, finds nothing. The local handle keeps it alive until the end.
  const GObjectRef<WebKitPermissionRequest> request = std::move(it->second);
  permissions_.erase(it);
  if (allow) {
    webkit_permission_request_allow(request.get());
  } else {
    webkit_permission_request_deny(request.get());
  }
}

// Clears the normal session only, over its whole time span (the 0); the private session is not
// touched. The callback is kept on the heap until the engine reports back, and it refers to
// nothing in this object, so the engine may go first.
void GtkWebEngineImpl::clear_browsing_data(std::function<void(Status)> done) {
  auto* callback = new std::function<void(Status)>(std::move(done));
  WebKitWebsiteDataManager* manager = webkit_network_session_get_website_data_manager(session_.get());
  webkit_website_data_manager_clear(
      manager, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(Status)>> done(static_cast<std::function<void(Status)>*>(data));
        g_autoptr(GError) error = nullptr;
        const bool cleared =
            webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error);
        Status status = ok();
        if (!cleared) {
          status = fail(error ? error->message : "clearing browsing data failed");
        }
        if (*done) (*done)(status);
      },
      callback);
}

void GtkWebEngineImpl::on_download_started(WebKitNetworkSession*, WebKitDownload* download, gpointer data) {
  auto* self = static_cast<GtkWebEngineImpl*>(data);
  WebKitWebView* view = webkit_download_get_web_view(download);
  const WebViewHandlers* handlers = view ? gtk_webview_handlers(find_gtk_webview(view)) : nullptr;
  if (!handlers) return;  // not one of the shell's views
  auto* watch = new DownloadWatch;
  watch->on_started = handlers->on_download_started;
  watch->on_finished = handlers->on_download_finished;
  watch->id = ++self->last_download_id_;
  watch->url = webkit_uri_request_get_uri(webkit_download_get_request(download));
  watch->folder = downloads_folder(self->options_);
  // The download owns the watch and frees it at its own end, so the handlers below can use it
  // without the engine or the view.
  g_object_set_data_full(G_OBJECT(download), "velmorin-download", watch,
                         [](gpointer p) { delete static_cast<DownloadWatch*>(p); });

  g_signal_connect(download, "decide-destination",
                   G_CALLBACK(+[](WebKitDownload* download, char* suggested, gpointer data) -> gboolean {
                     auto* watch = static_cast<DownloadWatch*>(data);
                     const std::string name = safe_download_name(suggested ? suggested : "");
                     auto reserved = reserve_download_path(watch->folder, name);
                     // Even when no name could be reserved, the path is filled in, so that the
                     // start and end reports can name the file that was wanted.
                     watch->path = reserved ? reserved->string() : (watch->folder / name).string();
                     if (watch->on_started) watch->on_started({watch->id, watch->url, watch->path});
                     if (!reserved) {
                       // No name could be taken: the download fails rather than
                       // write over anything ("failed", then "finished").
                       webkit_download_cancel(download);
                       return TRUE;
                     }
                     // The empty file made to hold the name is ours to replace.
                     watch->reserved = true;
                     // The reservation has already created an empty file at this path, and without
                     // this the engine would refuse to write to it.
                     webkit_download_set_allow_overwrite(download, TRUE);
                     webkit_download_set_destination(download, watch->path.c_str());
                     return TRUE;
                   }),
                   watch);
  g_signal_connect(download, "failed", G_CALLBACK(+[](WebKitDownload*, GError*, gpointer data) {
                     static_cast<DownloadWatch*>(data)->failed = true;
                   }),
                   watch);
  // "finished" comes after "failed" too.
  g_signal_connect(download, "finished", G_CALLBACK(+[](WebKitDownload* download, gpointer data) {
                     auto* watch = static_cast<DownloadWatch*>(data);
                     const char* destination = webkit_download_get_destination(download);
                     // Without a destination the path chosen above is reported, which is empty if
                     // the download ended before one was chosen. In that case the end is reported
                     // without a start.
                     const std::string path = destination ? destination : watch->path;
                     // Only a file made for this download is removed. Without a reservation the
                     // path may name a file that was there before, and that one must stay.
                     if (watch->failed && watch->reserved) {
                       // What a failed download left is no file the user asked for.
                       std::error_code ignored;
                       std::filesystem::remove(watch->path, ignored);
                     }
                     if (watch->on_finished)
                       watch->on_finished({watch->id, watch->url, path, !watch->failed});
                   }),
                   watch);
}

}  // namespace velmorin
