#pragma once
// A scripted platform for tests: no display, fully deterministic. Every call
// the shell makes is recorded in plain fields the test reads; every event the
// real backend would deliver can be injected. Events and script results go
// through the loop's queue, so they run when the test runs the loop, in order.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/credential_store.h"
#include "platform/platform.h"

namespace velmorin {

class FakePlatform;
class FakeWebEngine;

class FakeEventLoop final : public EventLoop {
 public:
  FakeEventLoop();

  LoopProxy proxy() override;
  // Runs posted tasks until the queue is empty, held or the loop has quit;
  // returns the exit code after quit(), else -1.
  int run(std::function<void(const WindowEvent&)> on_window_event) override;
  void quit(int exit_code) override;
  // Timers wait on the loop's virtual clock, which only advance() moves.
  void post_after(std::chrono::milliseconds delay, TaskQueue::Task task) override;

  // Moves the virtual clock on: every timer that falls due by then joins the
  // queue in the order of its due time (then of setting), and what is waiting
  // runs as in run_until_idle; timers set meanwhile count too. Returns the
  // number of tasks run.
  int advance(std::chrono::milliseconds by);
  std::chrono::milliseconds now() const { return now_; }
  std::size_t pending_timers() const { return timers_.size(); }

  // Runs what is waiting with the handler given to the last run(); returns the
  // number of tasks run.
  int run_until_idle();
  // Queues a window event as the toolkit would.
  void deliver(const WindowEvent& event);

  std::optional<int> exit_code() const { return exit_code_; }
  TaskQueue& queue() { return *queue_; }

 private:
  std::shared_ptr<TaskQueue> queue_;
  std::function<void(const WindowEvent&)> on_window_event_;
  std::optional<int> exit_code_;
  std::chrono::milliseconds now_{0};
  std::multimap<std::chrono::milliseconds, TaskQueue::Task> timers_;  // by due time
};

class FakeWebView final : public WebView {
 public:
  struct Evaluated {
    std::string script;
    ScriptWorld world = ScriptWorld::Page;
  };

  FakeWebView(FakePlatform& platform, FakeWebEngine& engine, WebViewId id, WindowId window,
              WebViewOptions options, WebViewHandlers handlers);
  ~FakeWebView() override;

  // What the shell did to the view.
  WebViewOptions options;  // as built
  WindowId window = 0;
  std::string current_url;
  std::vector<std::string> loaded_urls;                          // load_url calls, in order
  std::vector<std::pair<std::string, std::string>> loaded_html;  // (html, base url)
  std::vector<Evaluated> evaluated;
  Rect bounds;
  bool visible = true;
  int focus_count = 0;
  std::uint64_t clicks = 0;  // the user's clicks into the view, as a test makes them
  std::optional<Color> background;
  double zoom = 1.0;
  struct FindCall {
    std::string text;
    bool backwards = false;
    bool new_query = false;
  };
  std::vector<FindCall> finds;
  int end_find_count = 0;
  bool muted = false;
  bool playing_audio = false;
  int reload_count = 0;
  std::uint64_t generation = 0;  // loads the shell started
  int stop_count = 0;
  int ended_processes = 0;  // end_page_process calls
  int print_count = 0;
  bool fullscreen_refused = false;  // until a test clears it, as a click would
  std::vector<std::string> pdf_paths;
  bool filter_attached = false;
  int filter_attach_count = 0;                                  // attaches that took effect
  std::vector<std::pair<std::string, std::string>> deliveries;  // (channel, data) for shell scripts
  // The document that asks for navigations and new windows as the engine
  // reports it: its committed address (the fake commits every load at once;
  // a test sets it apart from current_url for a load under way), which
  // document_url() gives, and whether another document is loading in its place.
  std::string committed_url;
  bool document_leaving = false;
  // The user's presses and keys into the page so far, as new-window requests
  // carry them (see WebNewWindowRequest).
  std::uint64_t user_inputs = 0;
  // How long before a new-window request the latest of them was.
  std::chrono::milliseconds user_input_age{0};
  // Set: navigate_from_page stands for a server's redirect of the main
  // frame's load of this address, as the engine reports one.
  std::optional<std::string> redirected_load;
  // go_within_document calls, in order, and what they answer: the engine's
  // entry is taken as the document's when this is set.
  struct DocumentStep {
    int steps = 0;
    std::string expected_url;
  };
  std::vector<DocumentStep> document_steps;
  bool steps_within_document = true;
  // Answers evaluate_script; by default every script gives "null".
  std::function<Result<std::string>(const std::string& script)> script_result;

  // Events of the engine, delivered through the loop's queue.
  void post_message(std::string body, std::string frame_url, bool main_frame = true);
  void post_shell_message(std::string body, std::string frame_url, bool main_frame = true);
  // A link or file dropped on a shell-document view.
  void post_drop(std::string url);
  void post_load(std::string url, bool finished);
  // The main frame committed a document (with the view's load generation now).
  // The other arguments as in WebCommit.
  void post_commit(std::string url, int engine_step = 0, bool page_started_without_gesture = false,
                   bool user_acted_on_state_left = false);
  // The main frame's load ended without a document.
  void post_load_stopped(std::string url);
  void post_title(std::string title);
  // The main frame's document changed its own address (see WebSameDocument).
  void post_same_document(std::string url, SameDocumentChange change, int steps = 0, bool gesture = true,
                          bool ends_shell_load = false);
  // A page's request for a new window. With a gesture it comes, unless the
  // test says otherwise, with a press of the user's of its own (user_inputs
  // counts it); `same_press` keeps the count, as a page asking again in the
  // handler of one click does.
  void post_new_window(std::string url, bool user_gesture, bool same_press = false);
  // Holds a permission request open in the engine; returns its id.
  std::uint64_t post_permission(std::string url, std::vector<WebPermissionKind> kinds);
  void post_fullscreen(bool on);
  void post_audio(bool playing);
  // The engine's count of a new find query's matches.
  void post_find_count(std::uint32_t matches);
  void post_load_failed(std::string url, WebLoadError kind, CertificateProblems problems = 0);
  // The page process stopped answering (with the view's load generation now).
  void post_unresponsive();
  void post_download_started(std::uint64_t id, std::string url, std::string path);
  void post_download_finished(std::uint64_t id, std::string url, std::string path, bool succeeded);
  // A download as the real engine makes it: a file named like `suggested_name`
  // is made in the engine's download folder (the user's when that is empty)
  // without replacing any file, and its start is reported. Returns its id; its
  // path is in the engine's `download_paths`.
  std::uint64_t start_download(std::string url, std::string_view suggested_name);
  // Ends a download of start_download: writes `body` to its file on success,
  // removes the file on failure, and reports the end.
  void finish_download(std::uint64_t id, bool succeeded, std::string_view body = "");
  // A navigation the page starts: asks the handler at once (standing in for
  // the engine's question and the page process's HTTPS-only stop) and, when
  // allowed, makes it the current address and reports the load's start and
  // its commit. Returns the decision.
  bool navigate_from_page(std::string url, bool user_gesture = false);

  const WebViewHandlers& handlers() const { return handlers_; }

  // WebView
  WebViewId id() const override { return id_; }
  std::string url() const override { return current_url; }
  std::string document_url() const override { return committed_url; }
  void load_url(const std::string& url) override;
  void load_html(const std::string& html, const std::string& base_url) override;
  void reload() override {
    ++reload_count;
    ++generation;
  }
  std::uint64_t load_generation() const override { return generation; }
  bool go_within_document(int steps, const std::string& expected_url) override {
    document_steps.push_back({steps, expected_url});
    return steps_within_document;
  }
  void stop() override { ++stop_count; }
  void end_page_process() override { ++ended_processes; }
  void evaluate_script(const std::string& script, ScriptWorld world, ScriptDone done) override;
  void set_bounds(const Rect& logical) override { bounds = logical; }
  void set_visible(bool on) override { visible = on; }
  void focus() override;
  bool has_focus() const override;
  std::uint64_t latest_click() const override { return clicks; }
  void set_background(Color color) override { background = color; }
  void set_zoom(double factor) override { zoom = factor; }
  void find(const std::string& text, bool backwards, bool new_query) override {
    finds.push_back({text, backwards, new_query});
  }
  void end_find() override { ++end_find_count; }
  void set_muted(bool on) override { muted = on; }
  bool is_muted() const override { return muted; }
  bool is_playing_audio() const override { return playing_audio; }
  void refuse_fullscreen_until_clicked() override { fullscreen_refused = true; }
  void print() override { ++print_count; }
  void print_to_pdf(const std::string& path, std::function<void(Status)> done) override;
  void snapshot(std::function<void(Result<WebSnapshot>)> done) override;
  void attach_request_filter() override;
  void detach_request_filter() override { filter_attached = false; }
  bool request_filter_attached() const override { return filter_attached; }
  void deliver_to_shell_script(const std::string& channel, const std::string& data) override {
    deliveries.emplace_back(channel, data);
  }

 private:
  template <class F>
  void post(F&& task);

  FakePlatform& platform_;
  FakeWebEngine& engine_;
  WebViewId id_;
  WebViewHandlers handlers_;
};

class FakeWebEngine final : public WebEngine {
 public:
  FakeWebEngine(FakePlatform& platform, WebEngineOptions options);
  ~FakeWebEngine() override;

  WebEngineOptions options;
  std::vector<RequestFilterRules> rules_set;  // every set_request_filter_rules call
  struct Answer {
    std::uint64_t id = 0;
    bool allow = false;
  };
  std::vector<Answer> answers;                 // answers to requests that were open
  std::map<std::uint64_t, WebViewId> pending;  // requests held open, by id
  std::map<std::uint64_t, std::string> download_paths;  // by download id
  std::map<std::uint64_t, std::string> download_urls;
  int clear_count = 0;
  Status clear_result;            // what clear_browsing_data reports
  bool clear_never_ends = false;  // clear_browsing_data never reports back

  // Asks the current rules (through the default decider) what a view would do
  // with a request: a stand-in for the page process's filter.
  bool would_block(std::string_view request_url, std::string_view page_url) const;

  void set_request_filter_rules(const RequestFilterRules& rules) override { rules_set.push_back(rules); }
  // HTTPS-only mode as the page processes last heard it.
  struct HttpsOnly {
    bool enabled = false;
    std::vector<std::string> allowed_hosts;
  };
  std::optional<HttpsOnly> https_only;
  void set_https_only(bool enabled, const std::vector<std::string>& allowed_hosts) override {
    https_only = HttpsOnly{enabled, allowed_hosts};
  }
  void answer_permission(std::uint64_t id, bool allow) override;
  void clear_browsing_data(std::function<void(Status)> done) override;

  std::uint64_t hold_permission(WebViewId view) {
    const auto id = next_permission_id_++;
    pending[id] = view;
    return id;
  }
  std::uint64_t next_download_id() { return ++last_download_id_; }

 private:
  FakePlatform& platform_;
  std::uint64_t next_permission_id_ = 1;
  std::uint64_t last_download_id_ = 0;
};

class FakeWindow final : public Window {
 public:
  FakeWindow(FakePlatform& platform, WindowId id, WindowOptions options);
  ~FakeWindow() override;

  WindowOptions options;  // as built
  std::string title;
  Size physical_size;
  double scale = 1.0;
  bool maximized = false;
  bool fullscreen = false;
  int minimize_count = 0;
  int focus_count = 0;
  bool keys_held = false;  // between hold_keys and release_keys
  std::optional<WebViewId> focused_view;  // the view of this window last given the focus
  std::vector<WindowKeyPressed> held_presses;  // what take_held_keys gives, set by a test
  bool has_keyboard = false;                   // the desktop's keyboard focus, set by a test
  ColorScheme color_scheme = ColorScheme::System;
  std::optional<Color> background;
  bool desktop_dark = true;  // what System resolves to
  std::optional<PointerState> pointer;
  int move_count = 0;
  std::vector<WindowEdge> resize_edges;
  Status move_resize_result;  // what begin_move and begin_resize report
  std::optional<Rect> outer;
  std::optional<Rect> work;
  std::vector<Rect> placed;    // set_outer_rect calls
  bool fail_webviews = false;  // create_webview fails
  std::vector<std::string> toasts;  // show_toast calls, in order
  int toast_hide_count = 0;
  int frames_waited_for = 0;
  std::optional<Rect> toast_area;
  std::optional<Rect> press_area;

  // Queues a window event of this window.
  void emit(decltype(WindowEvent::kind) kind);

  WindowId id() const override { return id_; }
  Size inner_size_physical() const override { return physical_size; }
  double scale_factor() const override { return scale; }
  void set_title(const std::string& text) override { title = text; }
  bool is_maximized() const override { return maximized; }
  void set_maximized(bool on) override { maximized = on; }
  void minimize() override { ++minimize_count; }
  void set_fullscreen(bool on) override { fullscreen = on; }
  bool is_fullscreen() const override { return fullscreen; }
  void focus() override { ++focus_count; }
  void hold_keys() override { keys_held = true; }
  void release_keys() override { keys_held = false; }
  std::vector<WindowKeyPressed> take_held_keys() override {
    keys_held = false;
    return std::exchange(held_presses, {});
  }
  std::vector<WindowKeyPressed> hand_over_held_keys() override {
    keys_held = has_keyboard;
    return std::exchange(held_presses, {});
  }
  bool holds_keys() const override { return keys_held; }
  void set_color_scheme(ColorScheme scheme) override { color_scheme = scheme; }
  bool uses_dark_colors() const override;
  void set_background(Color color) override { background = color; }
  std::optional<PointerState> pointer_state() const override { return pointer; }
  Status begin_move() override;
  Status begin_resize(WindowEdge edge) override;
  std::optional<Rect> outer_rect() const override { return outer; }
  std::optional<Rect> work_area() const override { return work; }
  Status set_outer_rect(const Rect& rect) override;
  void show_toast(const std::string& text) override { toasts.push_back(text); }
  void hide_toast() override { ++toast_hide_count; }
  void set_toast_area(const Rect& area) override { toast_area = area; }
  void set_press_area(std::optional<Rect> area) override { press_area = area; }
  // Nothing is drawn: the frame is at once "on the screen".
  void after_next_frame(std::function<void()> done) override {
    ++frames_waited_for;
    done();
  }
  Result<std::unique_ptr<WebView>> create_webview(WebEngine& engine, WebViewOptions options,
                                                  WebViewHandlers handlers) override;

 private:
  FakePlatform& platform_;
  WindowId id_;
};

class FakeMenu final : public Menu {
 public:
  FakeMenu(FakePlatform& platform, std::vector<MenuEntry> entries);

  struct Shown {
    WindowId window = 0;
    std::optional<Point> position;
  };
  std::vector<Shown> shown;

  // The user picks an item: its id goes to the menu channel. False (nothing
  // sent) for an unknown id, a separator or a disabled item.
  bool choose(std::string_view id);
  const MenuEntry* find(std::string_view id) const;

  void set_label(std::string_view id, const std::string& label) override;
  void set_enabled(std::string_view id, bool enabled) override;
  void popup(Window& window, std::optional<Point> position) override;
  const std::vector<MenuEntry>& entries() const override { return entries_; }

 private:
  MenuEntry* find_mutable(std::string_view id);

  FakePlatform& platform_;
  std::vector<MenuEntry> entries_;
};

// An in-memory credential store; `fail` makes every operation fail.
class FakeCredentialStore final : public CredentialStore {
 public:
  std::map<std::string, std::string> secrets;
  bool fail = false;

  Result<std::string> read(const std::string& user) override;
  Status write(const std::string& user, const std::string& secret) override;
  Status remove(const std::string& user) override;
};

class FakePlatform final : public Platform {
 public:
  FakePlatform();
  ~FakePlatform() override;

  struct Question {
    std::string title;
    std::string text;
    const Window* owner = nullptr;
  };
  std::vector<Question> questions;
  std::vector<bool> answers;  // answers to the next questions, in order; none left: No
  // Runs while a question is open (the loop is held): tests post events here
  // to see that they wait.
  std::function<void()> while_question_open;
  std::vector<std::string> opened_uris;
  std::vector<std::string> revealed_paths;
  Status external_result;  // what open_uri_externally and show_in_file_manager report
  std::vector<std::vector<std::string>> programs_run;  // run_program calls, in order
  Status program_result;                               // what every program run reports, through the loop
  bool fail_windows = false;
  // What the clipboard holds; read_clipboard_text answers through the loop,
  // or not at all while clipboard_answers_wait (then clipboard_reads keeps
  // the callers, for the test to answer).
  std::optional<std::string> clipboard_text;
  bool clipboard_answers_wait = false;
  std::vector<std::function<void(std::optional<std::string>)>> clipboard_reads;

  FakeEventLoop& fake_loop() { return loop_; }
  // Live objects, in creation order.
  std::vector<FakeWindow*> windows() const { return windows_; }
  std::vector<FakeWebView*> webviews() const { return webviews_; }
  std::vector<FakeWebEngine*> engines() const { return engines_; }
  FakeWindow* window(WindowId id) const;
  FakeWebView* webview(WebViewId id) const;

  // Platform
  EventLoop& loop() override { return loop_; }
  Result<std::unique_ptr<Window>> create_window(const WindowOptions& options) override;
  Result<std::shared_ptr<WebEngine>> create_web_engine(const WebEngineOptions& options) override;
  std::unique_ptr<Menu> create_menu(std::vector<MenuEntry> entries) override;
  MenuChannel& menu_events() override { return menu_channel_; }
  bool ask_yes_no(const std::string& title, const std::string& text, const Window* owner) override;
  Status open_uri_externally(const std::string& uri) override;
  Status show_in_file_manager(const std::string& path) override;
  void run_program(const std::vector<std::string>& argv, std::function<void(Status)> done) override;
  void read_clipboard_text(std::function<void(std::optional<std::string>)> done) override;

 private:
  friend class FakeWindow;
  friend class FakeWebView;
  friend class FakeWebEngine;
  friend class FakeMenu;

  FakeEventLoop loop_;
  MenuChannel menu_channel_;
  std::vector<FakeWindow*> windows_;
  std::vector<FakeWebView*> webviews_;
  std::vector<FakeWebEngine*> engines_;
  WindowId next_window_id_ = 1;
  WebViewId next_webview_id_ = 1;
};

}  // namespace velmorin
