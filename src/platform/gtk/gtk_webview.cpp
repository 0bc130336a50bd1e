#include "platform/gtk/gtk_webview.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/gtk/document_entries.h"
#include "platform/gtk/engine_features.h"
#include "platform/gtk/fullscreen_gate.h"
#include "platform/gtk/glib_ref.h"
#include "platform/gtk/gtk_web_engine.h"
#include "platform/gtk/gtk_window.h"
#include "platform/gtk/load_errors.h"
#include "platform/gtk/main_frame_document.h"
#include "platform/gtk/navigation_decisions.h"
#include "platform/gtk/navigation_gate.h"
#include "platform/gtk/new_window_requests.h"
#include "platform/gtk/page_started_loads.h"
#include "platform/gtk/print_dialog.h"
#include "platform/gtk/same_document_changes.h"
#include "platform/gtk/shell_data_channel.h"
#include "platform/gtk/shell_document_guard.h"
#include "platform/gtk/shell_load_watch.h"
#include "platform/gtk/state_presses.h"
#include "platform/gtk/user_presses.h"
#include "platform/print_words.h"
#include "platform/webext/protocol.h"

namespace velmorin {
namespace {

constexpr char kViewKey[] = "velmorin-webview";
// Counting stops here: a page with more matches shows this many.
constexpr guint kMaxFindMatches = 1000;

// The shell world's window.ipc: the isolated world has no extension-made
// channel, so its bridges post through a handler only that world can see.
// ipc.on(channel, fn) names the receiver of what deliver_to_shell_script
// sends (see ShellDataChannel, whose prelude follows this one).
constexpr char kShellWorldPrelude[] =
    "(function(){var handlers=new Map();var channel=window.webkit.messageHandlers.ipc;"
    "window.ipc=Object.freeze({postMessage:function(m){channel.postMessage(String(m));},"
    "on:function(name,fn){handlers.set(String(name),fn);}});"
    "Object.defineProperty(window,'__velmorinShellHandlers',{value:handlers});})();";

GdkRGBA to_rgba(Color color) {
  return GdkRGBA{color.red / 255.0f, color.green / 255.0f, color.blue / 255.0f, color.alpha / 255.0f};
}

std::string text_or_empty(const char* text) {
  return text ? text : "";
}

WebViewId next_view_id() {
  static WebViewId next = 1;
  return next++;
}

// An async engine call whose answer must not reach a view that is gone.
template <class Callback>
struct Pending {
  GWeakRef view;
  Callback done;
  explicit Pending(WebKitWebView* web_view, Callback callback) : done(std::move(callback)) {
    g_weak_ref_init(&view, web_view);
  }
  ~Pending() { g_weak_ref_clear(&view); }
  // True when the view still exists.
  bool alive() {
    g_autoptr(GObject) object = static_cast<GObject*>(g_weak_ref_get(&view));
    return object != nullptr;
  }
};

}  // namespace

class GtkWebViewImpl final : public WebView {
 public:
  GtkWebViewImpl(GtkWebEngineImpl& engine, GtkWindowImpl& window, WebViewOptions options,
                 WebViewHandlers handlers)
      : engine_(engine.shared_from_this()),
        window_(window),
        id_(next_view_id()),
        handlers_(std::move(handlers)),
        shell_document_(options.shell_document) {
    // The view keeps its own references to these three.
    g_autoptr(WebKitUserContentManager) content = webkit_user_content_manager_new();
    add_script(content, UserScript{kShellWorldPrelude, ScriptWorld::Shell, true});
    add_script(content, UserScript{ShellDataChannel::prelude(), ScriptWorld::Shell, false});
    shell_data_ = std::make_unique<ShellDataChannel>(content);
    for (const auto& script : options.scripts) add_script(content, script);
    webkit_user_content_manager_register_script_message_handler(content, "ipc", webext::kShellWorld);
    g_signal_connect(content, "script-message-received::ipc", G_CALLBACK(on_shell_message), this);

    g_autoptr(WebKitSettings) settings = webkit_settings_new();
    // The shell decides about every new window itself.
    webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
    // Back and Forward between documents load a tab's pages again from the
    // shell's own list, so a page the engine kept for them would never be
    // shown again; kept, each one held a whole page process after its tab had
    // moved to another site. (Between one document's own states they step
    // through the engine's list: go_within_document.)
    webkit_settings_set_enable_page_cache(settings, FALSE);
    webkit_settings_set_hardware_acceleration_policy(
        settings, engine.hardware_rendering() ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                              : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    g_autoptr(WebKitWebsitePolicies) policies = webkit_website_policies_new_with_policies(
        "autoplay", engine.options().autoplay_without_gesture ? WEBKIT_AUTOPLAY_ALLOW : WEBKIT_AUTOPLAY_DENY,
        nullptr);

    if (const auto* related = dynamic_cast<const GtkWebViewImpl*>(options.share_process_with)) {
      // A related view takes the context and network session of the view whose process it shares.
      view_.reset(WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related->view_.get(),
                                               "user-content-manager", content, "settings", settings,
                                               "website-policies", policies, nullptr)));
    } else {
      view_.reset(WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", engine.context(),
                                               "network-session", engine.session(options.private_mode),
                                               "user-content-manager", content, "settings", settings,
                                               "website-policies", policies, nullptr)));
    }
    g_object_ref_sink(view_.get());  // the handle owns the reference the sink takes
    content_ = content;
    g_object_set_data(G_OBJECT(view_.get()), kViewKey, this);
    // Before the first load, so that no page of this view runs on a guess.
    page_ids_.push_back(webkit_web_view_get_page_id(view_.get()));
    tell_page_processes();

    document_entries_ = std::make_unique<DocumentEntries>(view_.get());
    user_presses_ =
        std::make_unique<UserPresses>(view_.get(), shell_document_ ? nullptr : &window.keys_down());
    state_presses_ = std::make_unique<StatePresses>(*user_presses_);
    same_document_changes_ =
        std::make_unique<SameDocumentChanges>(view_.get(), *document_entries_, *user_presses_);
    print_dialog_ = std::make_unique<PrintDialog>(view_.get(), [this] { return user_presses_->latest(); });
    load_watch_ =
        std::make_unique<ShellLoadWatch>(view_.get(), [this](const std::string& url, bool may_be_asked) {
          if (!may_be_asked) navigation_decisions_->shell_load_decided_for_good();
          navigation_decisions_->shell_load_ended();
          report_load_stopped(url);
        });
    fullscreen_gate_ =
        std::make_unique<FullscreenGate>(view_.get(), window.native(), [this](bool fullscreen) {
          if (handlers_.on_fullscreen) handlers_.on_fullscreen(fullscreen);
        });
    navigation_decisions_ =
        std::make_unique<NavigationDecisions>(view_.get(), handlers_, shell_document_, page_started_loads_,
                                              *fullscreen_gate_, *user_presses_, *load_watch_);
    g_signal_connect(view_.get(), "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view_.get(), "create", G_CALLBACK(on_create), this);
    g_signal_connect(view_.get(), "load-changed", G_CALLBACK(on_load_changed), this);
    // Before on_load_failed, which ends the signal's emission.
    g_signal_connect(view_.get(), "load-failed", G_CALLBACK(note_main_frame_qev_address), this);
    g_signal_connect(view_.get(), "load-failed", G_CALLBACK(on_load_failed), this);
    // After on_load_changed: the shell hears that the load ended before it opens the address.
    g_signal_connect_after(view_.get(), "load-changed", G_CALLBACK(open_main_frame_qev_address), this);
    g_signal_connect(view_.get(), "load-failed-with-tls-errors", G_CALLBACK(on_tls_failed), this);
    g_signal_connect(view_.get(), "notify::title", G_CALLBACK(on_title), this);
    g_signal_connect(view_.get(), "permission-request", G_CALLBACK(on_permission), this);
    g_signal_connect(view_.get(), "notify::is-playing-audio", G_CALLBACK(on_audio), this);
    g_signal_connect(view_.get(), "print", G_CALLBACK(on_page_print), this);
    g_signal_connect(view_.get(), "web-process-terminated", G_CALLBACK(on_page_process_gone), this);
    g_signal_connect(webkit_web_view_get_find_controller(view_.get()), "counted-matches",
                     G_CALLBACK(on_counted_matches), this);
    g_signal_connect(view_.get(), "user-message-received", G_CALLBACK(on_user_message), this);
    g_signal_connect(view_.get(), "notify::page-id", G_CALLBACK(on_page_id_changed), this);
    g_signal_connect(view_.get(), "notify::is-web-process-responsive", G_CALLBACK(on_responsiveness), this);
    if (shell_document_) drop_target_ = guard_shell_document_view(view_.get(), &handlers_.on_drop);

    if (options.background) set_background(*options.background);
    set_child_bounds(GTK_WIDGET(view_.get()), options.bounds);
    gtk_overlay_add_overlay(GTK_OVERLAY(window.overlay()), GTK_WIDGET(view_.get()));
    gtk_widget_set_visible(GTK_WIDGET(view_.get()), options.visible);

    if (options.html) {
      load_html(*options.html, options.html_base_url);
    } else if (!options.url.empty()) {
      load_url(options.url);
    }
  }

  ~GtkWebViewImpl() override {
    shell_data_.reset();  // while the content manager it answers through still exists
    navigation_decisions_.reset();
    same_document_changes_.reset();
    print_dialog_.reset();
    fullscreen_gate_.reset();
    load_watch_.reset();
    document_entries_.reset();
    state_presses_.reset();
    user_presses_.reset();
    if (refused_report_) g_source_remove(refused_report_);
    if (start_named_) g_source_remove(start_named_);
    g_signal_handlers_disconnect_by_data(view_.get(), this);
    g_signal_handlers_disconnect_by_data(content_, this);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_find_controller(view_.get()), this);
    if (drop_target_) g_signal_handlers_disconnect_by_data(drop_target_, &handlers_.on_drop);
    g_object_set_data(G_OBJECT(view_.get()), kViewKey, nullptr);
    for (const std::uint64_t page_id : page_ids_) engine_->forget_page(page_id);
    if (filter_attached_) engine_->filter_sockets_of(view_.get(), false);
    if (GtkWidget* parent = gtk_widget_get_parent(GTK_WIDGET(view_.get()))) {
      gtk_overlay_remove_overlay(GTK_OVERLAY(parent), GTK_WIDGET(view_.get()));
    }
    view_.reset();
  }

  const WebViewHandlers& handlers() const { return handlers_; }

  WebViewId id() const override { return id_; }
  std::string url() const override { return text_or_empty(webkit_web_view_get_uri(view_.get())); }
  std::string document_url() const override { return committed_url_; }
  void load_url(const std::string& url) override {
    if (is_refused_port_url(url)) {
      // The engine would drop it without a word and leave the tab loading:
      // it fails here instead, on the loop's next turn as a real load would.
      refused_url_ = url;
      if (!refused_report_) refused_report_ = g_idle_add(on_refused_report, this);
      return;
    }
    const auto start = [view = view_.get(), url] { webkit_web_view_load_uri(view, url.c_str()); };
    navigation_decisions_->shell_loads(url, again(url, start));
    print_dialog_->user_loads();
    has_page_ = true;
    uncommitted_load_ = url;
    ++load_generation_;
    load_watch_->begin(url, committed_url_);
    start();
    // The engine says so only as the process stops answering: a process that
    // has not answered since holds this load up as well.
    if (!webkit_web_view_get_is_web_process_responsive(view_.get())) report_unresponsive();
  }
  void load_html(const std::string& html, const std::string& base_url) override {
    const std::string url = base_url.empty() ? "about:blank" : base_url;
    const auto start = [view = view_.get(), html, base_url] {
      webkit_web_view_load_html(view, html.c_str(), base_url.empty() ? nullptr : base_url.c_str());
    };
    navigation_decisions_->shell_loads(url, again(url, start));
    print_dialog_->user_loads();
    has_page_ = true;
    uncommitted_load_ = url;
    ++load_generation_;
    load_watch_->begin(url, committed_url_);
    start();
  }
  void reload() override {
    const auto start = [view = view_.get()] { webkit_web_view_reload(view); };
    navigation_decisions_->shell_reloads(url(), again(url(), start));
    print_dialog_->user_loads();
    uncommitted_load_ = url();
    ++load_generation_;
    load_watch_->begin(url(), committed_url_);
    start();
  }
  std::uint64_t load_generation() const override { return load_generation_; }
  bool go_within_document(int steps, const std::string& expected_url) override {
    if (shell_document_) return false;
    WebKitBackForwardListItem* entry = document_entries_->step(steps, expected_url);
    if (!entry) return false;
    navigation_decisions_->shell_load_ended();
    webkit_web_view_go_to_back_forward_list_item(view_.get(), entry);
    return true;
  }
  void stop() override {
    navigation_decisions_->shell_load_ended();
    uncommitted_load_.reset();
    webkit_web_view_stop_loading(view_.get());
  }
  void end_page_process() override {
    // Whatever the process had under way goes with it, unreported: the
    // shell's next load is what the view waits for.
    shell_load_ended();
    uncommitted_load_.reset();
    committed_url_.clear();
    webkit_web_view_terminate_web_process(view_.get());
  }

  void evaluate_script(const std::string& script, ScriptWorld world, ScriptDone done) override {
    // Running a script in a view with no page would start a web process for
    // an empty document, and whatever the script set would go with its first page.
    if (!has_page_) {
      if (done) done(fail("no page loaded yet"));
      return;
    }
    auto* pending = new Pending<ScriptDone>(view_.get(), std::move(done));
    webkit_web_view_evaluate_javascript(
        view_.get(), script.c_str(), static_cast<gssize>(script.size()),
        world == ScriptWorld::Shell ? webext::kShellWorld : nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Pending<ScriptDone>> pending(static_cast<Pending<ScriptDone>*>(data));
          g_autoptr(GError) error = nullptr;
          g_autoptr(JSCValue) value =
              webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
          if (!pending->done || !pending->alive()) return;
          if (!value) {
            pending->done(fail(error ? error->message : "script failed"));
            return;
          }
          g_autofree char* json = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
          pending->done(std::string(json ? json : "null"));
        },
        pending);
  }

  void set_bounds(const Rect& logical) override { set_child_bounds(GTK_WIDGET(view_.get()), logical); }
  void set_visible(bool visible) override { gtk_widget_set_visible(GTK_WIDGET(view_.get()), visible); }
  void focus() override { gtk_widget_grab_focus(GTK_WIDGET(view_.get())); }
  bool has_focus() const override { return gtk_widget_is_focus(GTK_WIDGET(view_.get())); }
  std::uint64_t latest_click() const override { return user_presses_->latest_click(); }
  void set_background(Color color) override {
    const GdkRGBA rgba = to_rgba(color);
    webkit_web_view_set_background_color(view_.get(), &rgba);
  }
  void set_zoom(double factor) override { webkit_web_view_set_zoom_level(view_.get(), factor); }

  void find(const std::string& text, bool backwards, bool new_query) override {
    WebKitFindController* finder = webkit_web_view_get_find_controller(view_.get());
    if (text.empty()) {
      webkit_find_controller_search_finish(finder);
      if (new_query && handlers_.on_find_count) handlers_.on_find_count(0);
      return;
    }
    const guint32 options = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND |
                            (backwards ? WEBKIT_FIND_OPTIONS_BACKWARDS : 0);
    const char* last = webkit_find_controller_get_search_text(finder);
    // Stepping needs the engine to know the text; after a new page or another
    // tab's search it may not, and then the step searches afresh.
    if (!new_query && last && text == last) {
      if (backwards)
        webkit_find_controller_search_previous(finder);
      else
        webkit_find_controller_search_next(finder);
      return;
    }
    if (new_query) webkit_find_controller_count_matches(finder, text.c_str(), options, kMaxFindMatches);
    webkit_find_controller_search(finder, text.c_str(), options, kMaxFindMatches);
  }

  void end_find() override {
    webkit_find_controller_search_finish(webkit_web_view_get_find_controller(view_.get()));
  }
  void set_muted(bool muted) override { webkit_web_view_set_is_muted(view_.get(), muted); }
  bool is_muted() const override { return webkit_web_view_get_is_muted(view_.get()); }
  bool is_playing_audio() const override { return webkit_web_view_is_playing_audio(view_.get()); }

  void refuse_fullscreen_until_clicked() override { fullscreen_gate_->refuse_until_pressed(); }

  void print() override { print_dialog_->open(window_.native()); }

  void print_to_pdf(const std::string& path, std::function<void(Status)> done) override;
  void snapshot(std::function<void(Result<WebSnapshot>)> done) override;

  void attach_request_filter() override {
    if (filter_attached_) return;
    filter_attached_ = true;
    set_workers_outside_filter(false);
    engine_->filter_sockets_of(view_.get(), true);
    tell_page_processes();
  }
  void detach_request_filter() override {
    if (!filter_attached_) return;
    filter_attached_ = false;
    tell_page_processes();
    engine_->filter_sockets_of(view_.get(), false);
    set_workers_outside_filter(true);
  }
  bool request_filter_attached() const override { return filter_attached_; }

  void deliver_to_shell_script(const std::string& channel, const std::string& data) override {
    shell_data_->deliver(channel, data);
  }

 private:
  // How the shell's load of `url`, which `start` starts in the engine, starts
  // again for the user load guard.
  UserLoadGuard::Start again(const std::string& url, std::function<void()> start) {
    return [this, url, start = std::move(start)] {
      load_watch_->begin_again(url, committed_url_);
      start();
    };
  }

  // The shell's load has its document, or is given up.
  void shell_load_ended() {
    load_watch_->ended();
    navigation_decisions_->shell_load_ended();
  }

  // What the rooms that answer the engine read of the main frame.
  MainFrameDocument main_frame_document() const {
    return {committed_url_, uncommitted_load_, load_generation_};
  }

  static void add_script(WebKitUserContentManager* content, const UserScript& script) {
    const auto frames =
        script.all_frames ? WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES : WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
    g_autoptr(WebKitUserScript) user_script =
        script.world == ScriptWorld::Shell
            ? webkit_user_script_new_for_world(script.source.c_str(), frames,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                               webext::kShellWorld, nullptr, nullptr)
            : webkit_user_script_new(script.source.c_str(), frames,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, user_script);
  }

  // Every page this view has had, since one kept in the engine's cache of
  // pages may come back (going back in history).
  void tell_page_processes() {
    for (const std::uint64_t page_id : page_ids_) engine_->set_page_filtered(page_id, filter_attached_);
  }

  // Service and shared workers fetch from a process of their own, where no
  // page's request filter runs: they are off while the filter is on.
  void set_workers_outside_filter(bool enabled) {
    WebKitSettings* settings = webkit_web_view_get_settings(view_.get());
    for (const char* feature : {"ServiceWorkers", "SharedWorker"})
      set_engine_feature(settings, feature, enabled);
  }

  static void on_shell_message(WebKitUserContentManager*, JSCValue* value, gpointer data) {
    auto* self = static_cast<GtkWebViewImpl*>(data);
    if (!self->handlers_.on_shell_message) return;
    g_autofree char* text = jsc_value_to_string(value);
    // Only the shell's own scripts can reach this world, so the document on
    // screen is the sender as far as the shell cares: never the address of a
    // load still under way, whose document does not exist yet.
    WebMessage message{text ? text : "", self->committed_url_, true, {}};
    self->handlers_.on_shell_message(message);
  }

  static void on_responsiveness(GObject*, GParamSpec*, gpointer data) {
    auto* self = static_cast<GtkWebViewImpl*>(data);
    if (!webkit_web_view_get_is_web_process_responsive(self->view_.get())) self->report_unresponsive();
  }

  void report_unresponsive() {
    if (!shell_document_ && handlers_.on_unresponsive)
      handlers_.on_unresponsive(WebUnresponsive{load_generation_});
  }

  // A cross-site navigation may give the view a new page in another process.
  // The page processes filter a page they know nothing of; this tells them
  // the new page's state (which only matters when the filter is off).
  static void on_page_id_changed(GObject*, GParamSpec*, gpointer data) {
    auto* self = static_cast<GtkWebViewImpl*>(data);
    const std::uint64_t page_id = webkit_web_view_get_page_id(self->view_.get());
    if (std::find(self->page_ids_.begin(), self->page_ids_.end(), page_id) == self->page_ids_.end())
      self->page_ids_.push_back(page_id);
    self->engine_->set_page_filtered(page_id, self->filter_attached_);
    self->print_words_.page_is(page_id);
  }

  static gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
    auto* self = static_cast<GtkWebViewImpl*>(data);
    const char* name = webkit_user_message_get_name(message);
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (std::strcmp(name, webext::kPageMessage) == 0) {
      if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sssb)"))) return TRUE;
      const char* body = nullptr;
      const char* frame_url = nullptr;
      const char* origin = nullptr;
      gboolean main_frame = FALSE;
      g_variant_get(parameters, "(&s&s&sb)", &body, &frame_url, &origin, &main_frame);
      if (self->handlers_.on_message) {
        self->handlers_.on_message(WebMessage{body, frame_url, static_cast<bool>(main_frame), origin});
      }
      return TRUE;
    }
    if (std::strcmp(name, webext::kSameDocument) == 0) {
      if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(webext::kSameDocumentType)))
        return TRUE;
      guint64 page_id = 0;
      const char* url = nullptr;
      gboolean gesture = FALSE;
      g_variant_get(parameters, "(t&sb)", &page_id, &url, &gesture);
      self->take_same_document_change(page_id, url, gesture);
      return TRUE;
    }
    if (std::strcmp(name, webext::kPrintAsked) == 0) {
      bool taken = false;
      if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE(webext::kPrintAskedType))) {
        guint64 page_id = 0, word = 0;
        gboolean frame_acted = FALSE;
        g_variant_get(parameters, "(ttb)", &page_id, &word, &frame_acted);
        taken = self->print_words_.take(page_id, word, frame_acted);
      }
      // The frame's print waits for this answer, and does not print untaken.
      webkit_user_message_send_reply(
          message,
          webkit_user_message_new(webext::kPrintAsked, g_variant_new(webext::kPrintWordTakenType, taken)));
      return TRUE;
    }
    if (std::strcmp(name, webext::kPrintWordDone) == 0) {
      if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE(webext::kPrintWordDoneType))) {
        guint64 page_id = 0, word = 0;
        g_variant_get(parameters, "(tt)", &page_id, &word);
        self->print_words_.done(page_id, word);
      }
      return TRUE;
    }
    if (std::strcmp(name, webext::kRequestBlocked) == 0) {
      if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(webext::kRequestBlockedType)))
        return TRUE;
      const char* url = nullptr;
      g_variant_get(parameters, "(&s)", &url);
      if (self->handlers_.on_request_blocked) self->handlers_.on_request_blocked(url);
      return TRUE;
    }
    return FALSE;
  }

  // The main frame's document gave itself a new address (its page process
  // tells, see webext::kSameDocument): from now on it is the document's.
  void take_same_document_change(guint64 page_id, const std::string& url, bool gesture) {
    if (shell_document_) return;
    const auto change = same_document_changes_->take(page_id, url, gesture, main_frame_document());
    if (!change) return;
    if (change->ends_shell_load) {
      uncommitted_load_.reset();
      shell_load_ended();
    }
    committed_url_ = url;
    if (change->change != SameDocumentChange::Replace) state_presses_->shown();
    if (handlers_.on_same_document) handlers_.on_same_document(*change);
  }

  // A load that failed at the browser's refusal of qev: requests is the main
  // frame's (a frame's failure never reaches the view): the page asked for
  // that address, which the shell opens once the load has ended.
  static gboolean note_main_frame_qev_address(WebKitWebView*, WebKitLoadEvent, char* uri, GError* error,
                                              gpointer data) {
    auto* self = static_cast<GtkWebViewImpl*>(data);
    const bool refused_by_browser =
        error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL;
    self->main_frame_qev_ = main_frame_qev_address(text_or_empty(uri), refused_by_browser);
    return FALSE;  // otherwise a load that ended without a document, like any other
  }

  static void open_main_frame_qev_address(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<GtkWebViewImpl*>(data);
    if (event == WEBKIT_LOAD_STARTED) self->main_frame_qev_.reset();
    if (event != WEBKIT_LOAD_FINISHED || !self->main_frame_qev_) return;
    self->navigation_decisions_->ask_shell(*std::exchange(self->main_frame_qev_, std::nullopt), false,
                                           self->main_frame_document());
  }

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data) {
    auto* self = static_cast<GtkWebViewImpl*>(data);
    self->take_start();
    return self->navigation_decisions_->decide(decision, type, self->main_frame_document());
  }

  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    auto* self = static_cast<GtkWebViewImpl*>(data);
    ask_shell_for_new_window(self->handlers_, action, self->main_frame_document(), *self->user_presses_);
    return nullptr;  // refused: window.open returns null
  }

  // The main frame's load the engine started. The view's address does not
  // name it: while a load the shell asked for is pending, that is its
  // address, whatever load started (a page's own, once the page stopped the
  // shell's). The load's main resource names it once the engine has begun
  // it; until then the start is the shell's load only when the engine decided
  // nothing after the shell's own navigation.
  void take_start() {
    if (!start_) return;
    if (start_named_) g_source_remove(std::exchange(start_named_, 0));
    const std::string view_url = *std::exchange(start_, std::nullopt);
    const bool own_decided_last = navigation_decisions_->own_load_decided_last(load_generation_);
    std::optional<std::string> started = main_resource_url(view_.get());
    if (!started && own_decided_last) started = view_url;
    const std::string url = started.value_or(view_url);
    uncommitted_load_ = url;
    page_started_loads_.started(url);
    // A load of the shell's reported stopped that started after all: only
    // the shell's own, decided last, not a page's navigation to the same
    // address.
    if (started && load_watch_->engine_started(*started) && own_decided_last && handlers_.on_load_resumed)
      handlers_.on_load_resumed(WebLoadResume{url, load_generation_});
    if (handlers_.on_load) handlers_.on_load(WebLoadEvent{url, false});
  }

  static gboolean on_start_named(gpointer data) {
    auto* self = static_cast<GtkWebViewImpl*>(data);
    self->start_named_ = 0;
    self->take_start();
    return G_SOURCE_REMOVE;
  }

  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<GtkWebViewImpl*>(data);
    self->take_start();  // the last start, before anything that follows it
    const std::string url = text_or_empty(webkit_web_view_get_uri(view));
    switch (event) {
      case WEBKIT_LOAD_STARTED:
        self->uncommitted_load_ = url;
        self->load_failed_ = false;
        self->committed_since_start_ = false;
        self->stopped_url_.clear();
        self->generation_at_start_ = self->load_generation_;
        // Its main resource comes a moment later: the start is taken then,
        // before the engine's next message at the latest.
        self->start_ = url;
        self->start_named_ = g_idle_add_full(G_PRIORITY_HIGH, on_start_named, self, nullptr);
        return;
      case WEBKIT_LOAD_COMMITTED: {
        self->committed_since_start_ = true;
        const std::string left_url = std::exchange(self->committed_url_, committed_document_url(view));
        self->print_dialog_->set_document(self->committed_url_);
        const int engine_step = self->document_entries_->engine_step();
        const bool page_started_without_gesture = self->page_started_loads_.committed(self->committed_url_);
        // A document loaded again at its own address (a reload) is the same
        // entry of the tab's list: the user's act in the one before still counts.
        const bool user_acted_on_state_left = self->state_presses_->acted_on();
        if (!user_acted_on_state_left || self->committed_url_ != left_url) self->state_presses_->shown();
        // The shell makes its own Back by address: a step of the engine's is the page's history.back().
        self->fullscreen_gate_->document_committed(page_started_without_gesture || engine_step != 0);
        self->document_entries_->committed(self->committed_url_);
        // The commit of a load the shell has started another over: that
        // load goes on, and the engine's address names it already.
        const bool superseded = self->load_generation_ != self->generation_at_start_;
        if (!superseded) {
          self->uncommitted_load_.reset();
          self->shell_load_ended();
        }
        if (self->handlers_.on_commit)
          self->handlers_.on_commit(WebCommit{self->committed_url_, self->generation_at_start_, engine_step,
                                              page_started_without_gesture && engine_step == 0,
                                              user_acted_on_state_left});
        return;
      }
      case WEBKIT_LOAD_REDIRECTED:
        return;
      case WEBKIT_LOAD_FINISHED:
        break;
    }
    // A failed load ends with the address of the page that stays, as though
    // that page had loaded again; where the failure goes on to the shell's
    // error page, nothing loaded and the shell hears of no finish.
    if (std::exchange(self->load_failed_, false)) return;
    // The end of a load the shell has started another over (a new tab's page
    // still finishing as the user's address goes in): the engine names the
    // new load by then, which goes on.
    if (self->load_generation_ != self->generation_at_start_) return;
    if (self->committed_since_start_) {
      if (self->handlers_.on_load) self->handlers_.on_load(WebLoadEvent{url, true});
      return;
    }
    // Ended without a document.
    self->report_load_stopped(self->stopped_url_.empty() ? url : self->stopped_url_);
  }

  // The committed document's address. The engine's own address names a load
  // started since, once there is one; the main resource is still this one's.
  static std::string committed_document_url(WebKitWebView* view) {
    return main_resource_url(view).value_or(text_or_empty(webkit_web_view_get_uri(view)));
  }

  // The main frame's load ended without a document: the one before stays.
  void report_load_stopped(const std::string& url) {
    page_started_loads_.failed(url);
    load_watch_->ended();
    uncommitted_load_.reset();
    if (handlers_.on_load_stopped) handlers_.on_load_stopped(WebLoadStop{url, load_generation_});
  }

  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, char* uri, GError* error, gpointer data) {
    auto* self = static_cast<GtkWebViewImpl*>(data);
    self->take_start();
    const std::string url = text_or_empty(uri);
    self->load_did_not_commit(url);
    self->page_started_loads_.failed(url);
    self->navigation_decisions_->load_failed(url, is_cancelled_load(error->domain, error->code));
    if (auto refused = https_only_refused_url(url)) {
      self->stopped_url_ = std::move(*refused);
      return TRUE;
    }
    // A stopped or superseded load, one turned into a download, and any
    // failed load that is not of a web page, end without an error page.
    const auto kind = classify_load_error(error->domain, error->code);
    self->load_failed_ = kind && (url.starts_with("http://") || url.starts_with("https://"));
    if (self->load_failed_) self->load_watch_->ended();  // the error page follows
    if (!self->load_failed_) self->stopped_url_ = url;
    if (kind && self->handlers_.on_load_failed) self->handlers_.on_load_failed(WebLoadFailure{url, *kind});
    return TRUE;  // no built-in error page: the shell shows its own
  }

  // A failure of the document showing (a page superseded while it was still
  // loading) leaves the load of another one under way; any other failure
  // ends it.
  void load_did_not_commit(const std::string& url) {
    if (!uncommitted_load_) return;
    const bool superseded_page = url == committed_url_ && url != *uncommitted_load_;
    if (!superseded_page) uncommitted_load_.reset();
  }

  static gboolean on_refused_report(gpointer data) {
    auto* self = static_cast<GtkWebViewImpl*>(data);
    self->refused_report_ = 0;
    if (self->handlers_.on_load_failed)
      self->handlers_.on_load_failed(
          WebLoadFailure{std::exchange(self->refused_url_, {}), WebLoadError::Other});
    return G_SOURCE_REMOVE;
  }

  static gboolean on_tls_failed(WebKitWebView*, char* uri, GTlsCertificate*, GTlsCertificateFlags flags,
                                gpointer data) {
    auto* self = static_cast<GtkWebViewImpl*>(data);
    self->take_start();
    self->load_did_not_commit(text_or_empty(uri));
    self->load_failed_ = true;
    self->load_watch_->ended();
    self->navigation_decisions_->load_failed(text_or_empty(uri), false);
    if (self->handlers_.on_load_failed) {
      self->handlers_.on_load_failed(
          WebLoadFailure{text_or_empty(uri), WebLoadError::BadCertificate, certificate_problems_of(flags)});
    }
    return TRUE;
  }

  static void on_title(GObject*, GParamSpec*, gpointer data) {
    auto* self = static_cast<GtkWebViewImpl*>(data);
    if (self->handlers_.on_title)
      self->handlers_.on_title(text_or_empty(webkit_web_view_get_title(self->view_.get())));
  }

  static std::vector<WebPermissionKind> permission_kinds(WebKitPermissionRequest* request) {
    if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return {WebPermissionKind::Location};
    if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return {WebPermissionKind::Notifications};
    if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) return {WebPermissionKind::Clipboard};
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
      auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
      if (webkit_user_media_permission_is_for_display_device(media)) return {};
      std::vector<WebPermissionKind> kinds;
      if (webkit_user_media_permission_is_for_audio_device(media))
        kinds.push_back(WebPermissionKind::Microphone);
      if (webkit_user_media_permission_is_for_video_device(media)) kinds.push_back(WebPermissionKind::Camera);
      return kinds;
    }
    return {};
  }

  static gboolean on_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer data) {
    auto* self = static_cast<GtkWebViewImpl*>(data);
    auto kinds = permission_kinds(request);
    if (kinds.empty() || !self->handlers_.on_permission) {
      webkit_permission_request_deny(request);
      return TRUE;
    }
    const auto id = self->engine_->hold_permission(request);
    // The document showing asks, whatever frame of it wants the permission:
    // its committed address, never one still loading that the page started.
    self->handlers_.on_permission(WebPermissionRequest{id, self->committed_url_, std::move(kinds)});
    return TRUE;
  }

  // A page's print(): the view's own dialog, not the engine's. A page whose
  // tab is not shown opens nothing over another tab (PrintDialog sees to it).
  static gboolean on_page_print(WebKitWebView*, WebKitPrintOperation*, gpointer data) {
    auto* self = static_cast<GtkWebViewImpl*>(data);
    self->print_dialog_->frame_asks(self->print_words_.print_arrives());
    self->print_dialog_->open_for_page(self->window_.native());
    return TRUE;
  }

  static void on_page_process_gone(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
    static_cast<GtkWebViewImpl*>(data)->print_words_.forget();
  }

  static void on_counted_matches(WebKitFindController*, guint matches, gpointer data) {
    auto* self = static_cast<GtkWebViewImpl*>(data);
    // Past the cap the engine reports a sentinel; the bar shows the cap.
    if (self->handlers_.on_find_count)
      self->handlers_.on_find_count(std::min<guint>(matches, kMaxFindMatches));
  }

  static void on_audio(GObject*, GParamSpec*, gpointer data) {
    auto* self = static_cast<GtkWebViewImpl*>(data);
    if (self->handlers_.on_audio)
      self->handlers_.on_audio(webkit_web_view_is_playing_audio(self->view_.get()));
  }

  std::shared_ptr<GtkWebEngineImpl> engine_;
  GtkWindowImpl& window_;
  WebViewId id_;
  WebViewHandlers handlers_;
  GObjectRef<WebKitWebView> view_;
  WebKitUserContentManager* content_ = nullptr;  // owned by the view
  bool filter_attached_ = false;
  std::vector<std::uint64_t> page_ids_;  // the view's pages, as the page processes know them
  std::string committed_url_;            // the main frame's document that is showing
  bool load_failed_ = false;             // the main frame's web load failed; its finish is no page's
  // Since the main frame's load started: whether it committed a document,
  // and the address of its failure that shows no error page.
  bool committed_since_start_ = false;
  std::string stopped_url_;
  std::uint64_t load_generation_ = 0;      // loads the shell started
  std::uint64_t generation_at_start_ = 0;  // load_generation_ when the main frame's load started
  // The main frame's load the engine started, until it names its address.
  std::optional<std::string> start_;
  guint start_named_ = 0;
  // A main-frame load of another document, from its start until it commits
  // or fails: the document showing is on its way out.
  std::optional<std::string> uncommitted_load_;
  bool has_page_ = false;  // set by the first load_url or load_html
  bool shell_document_ = false;
  // The qev: address of the main frame's load that failed, until that load ends.
  std::optional<std::string> main_frame_qev_;
  GtkDropTarget* drop_target_ = nullptr;  // owned by the view
  std::unique_ptr<ShellDataChannel> shell_data_;
  std::unique_ptr<ShellLoadWatch> load_watch_;         // the end of the shell's own load
  std::unique_ptr<DocumentEntries> document_entries_;  // the back/forward entries of the document showing
  std::unique_ptr<UserPresses> user_presses_;          // the user's presses into the page
  std::unique_ptr<StatePresses> state_presses_;        // those into the state on screen
  std::unique_ptr<SameDocumentChanges> same_document_changes_;
  PageStartedLoads page_started_loads_;  // fed by the decisions and the main frame's loads
  std::unique_ptr<PrintDialog> print_dialog_;
  PrintWords print_words_;  // the frames' words on the prints that reach print_dialog_
  std::unique_ptr<FullscreenGate> fullscreen_gate_;
  std::unique_ptr<NavigationDecisions> navigation_decisions_;  // the engine's policy hook
  std::string refused_url_;  // a load_url on a refused port, reported by refused_report_
  guint refused_report_ = 0;
};

void GtkWebViewImpl::print_to_pdf(const std::string& path, std::function<void(Status)> done) {
  struct Job {
    std::function<void(Status)> done;
    bool failed = false;
    std::string error;
  };
  g_autoptr(GtkPrintSettings) settings = gtk_print_settings_new();
  gtk_print_settings_set_printer(settings, "Print to File");
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  g_autofree char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (!uri) {
    if (done) done(fail("not a file path: " + path));
    return;
  }
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
  // Its "finished" handler gives this reference back.
  WebKitPrintOperation* operation = webkit_print_operation_new(view_.get());
  webkit_print_operation_set_print_settings(operation, settings);
  auto* job = new Job;
  job->done = std::move(done);
  g_signal_connect(operation, "failed", G_CALLBACK(+[](WebKitPrintOperation*, GError* error, gpointer data) {
                     auto* job = static_cast<Job*>(data);
                     job->failed = true;
                     job->error = error ? error->message : "printing failed";
                   }),
                   job);
  // "finished" comes last, after a failure too; the operation lives until then.
  g_signal_connect(operation, "finished", G_CALLBACK(+[](WebKitPrintOperation* operation, gpointer data) {
                     std::unique_ptr<Job> job(static_cast<Job*>(data));
                     if (job->done) job->done(job->failed ? Status(fail(job->error)) : ok());
                     g_object_unref(operation);
                   }),
                   job);
  webkit_print_operation_print(operation);
}

void GtkWebViewImpl::snapshot(std::function<void(Result<WebSnapshot>)> done) {
  using Done = std::function<void(Result<WebSnapshot>)>;
  auto* pending = new Pending<Done>(view_.get(), std::move(done));
  webkit_web_view_get_snapshot(
      view_.get(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Pending<Done>> pending(static_cast<Pending<Done>*>(data));
        g_autoptr(GError) error = nullptr;
        g_autoptr(GdkTexture) texture =
            webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (!pending->done || !pending->alive()) return;
        if (!texture) {
          pending->done(fail(error ? error->message : "no snapshot"));
          return;
        }
        WebSnapshot image;
        image.width = gdk_texture_get_width(texture);
        image.height = gdk_texture_get_height(texture);
        const std::size_t stride = static_cast<std::size_t>(image.width) * 4;
        std::vector<std::uint8_t> bgra(stride * image.height);
        // The default memory format is B, G, R, A with premultiplied alpha.
        gdk_texture_download(texture, bgra.data(), stride);
        image.rgba.resize(bgra.size());
        for (std::size_t i = 0; i < bgra.size(); i += 4) {
          image.rgba[i] = bgra[i + 2];
          image.rgba[i + 1] = bgra[i + 1];
          image.rgba[i + 2] = bgra[i];
          image.rgba[i + 3] = bgra[i + 3];
        }
        pending->done(std::move(image));
      },
      pending);
}

Result<std::unique_ptr<WebView>> make_gtk_webview(GtkWebEngineImpl& engine, GtkWindowImpl& window,
                                                  WebViewOptions options, WebViewHandlers handlers) {
  return std::make_unique<GtkWebViewImpl>(engine, window, std::move(options), std::move(handlers));
}

GtkWebViewImpl* find_gtk_webview(WebKitWebView* view) {
  return static_cast<GtkWebViewImpl*>(g_object_get_data(G_OBJECT(view), kViewKey));
}

const WebViewHandlers* gtk_webview_handlers(GtkWebViewImpl* view) {
  return view ? &view->handlers() : nullptr;
}

}  // namespace velmorin
