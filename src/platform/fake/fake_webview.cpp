/*
 * Stands in for a real web view without loading or drawing: calls are recorded in counters, lists
 * and address fields, and page events are made by hand through the post_ methods. Those go through
 * post(), which queues a task on the platform's loop, so their handlers run only when the queue
 * does. Permission requests and downloads keep their state in the engine, while the platform lists
 * the live views, which the constructor joins and the destructor leaves. The generation grows with
 * load_url() and load_html() and is stamped on commits, stopped loads and unresponsive events.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "base/xdg_dirs.h"
#include "platform/download_destination.h"
#include "platform/fake/fake_platform.h"

namespace velmorin {

// Focus is one view id per window, so focusing a view takes it from whichever view of that window
// had it. The call is counted even when the window is not found.
void FakeWebView::focus() {
  ++focus_count;
  if (FakeWindow* owner = platform_.window(window)) owner->focused_view = id_;
}

bool FakeWebView::has_focus() const {
  const FakeWindow* owner = platform_.window(window);
  return owner && owner->focused_view == id_;
}

FakeWebView::FakeWebView(FakePlatform& platform, FakeWebEngine& engine, WebViewId id, WindowId window_id,
                         WebViewOptions view_options, WebViewHandlers handlers)
    : options(std::move(view_options)),
      window(window_id),
      platform_(platform),
      engine_(engine),
      id_(id),
      handlers_(std::move(handlers)) {
  // Read from options, since view_options was already moved from in the initializer list.
  bounds = options.bounds;
  visible = options.visible;
  background = options.background;
  // HTML given at creation wins over a URL, and its base URL becomes the address. Neither counts
  // as a load: generation and committed_url are left alone here.
  if (options.html) {
    current_url = options.html_base_url;
  } else {
    current_url = options.url;
  }
  platform_.webviews_.push_back(this);
}

FakeWebView::~FakeWebView() {
  auto& list = platform_.webviews_;
  // The platform's list holds raw pointers, so an entry left behind would dangle.
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  // A request held open by a view that is gone can only be denied.
  for (auto it = engine_.pending.begin(); it != engine_.pending.end();) {
    // erase() returns the entry after the removed one; the removed iterator itself can't be
    // advanced.
    it = it->second == id_ ? engine_.pending.erase(it) : std::next(it);
  }
}

// Events run through the queue but find the view by id, so an event for a
// view destroyed in the meantime is dropped as the engine would drop it.
template <class F>
void FakeWebView::post(F&& task) {
  FakePlatform* platform = &platform_;
  // Captures the id and no pointer to this view, which may be gone by the time the task runs.
  platform_.loop_.queue().post([platform, id = id_, task = std::forward<F>(task)]() mutable {
    if (FakeWebView* view = platform->webview(id)) task(*view);
  });
}

// The handler is looked up when the task runs, not when it is posted; if none is set, the event is
// dropped. The other events follow the same pattern.
void FakeWebView::post_message(std::string body, std::string frame_url, bool main_frame) {
  post([message = WebMessage{std::move(body), std::move(frame_url), main_frame, {}}](FakeWebView& view) {
    if (view.handlers_.on_message) view.handlers_.on_message(message);
  });
}

void FakeWebView::post_shell_message(std::string body, std::string frame_url, bool main_frame) {
  post([message = WebMessage{std::move(body), std::move(frame_url), main_frame, {}}](FakeWebView& view) {
    if (view.handlers_.on_shell_message) view.handlers_.on_shell_message(message);
  });
}

void FakeWebView::post_drop(std::string url) {
  post([url = std::move(url)](FakeWebView& view) {
    if (view.handlers_.on_drop) view.handlers_.on_drop(url);
  });
}

void FakeWebView::post_load(std::string url, bool finished) {
  post([event = WebLoadEvent{std::move(url), finished}](FakeWebView& view) {
    if (view.handlers_.on_load) view.handlers_.on_load(event);
  });
}

void FakeWebView::post_commit(std::string url, int engine_step, bool page_started_without_gesture,
                              bool user_acted_on_state_left) {
  // The generation is copied at posting. If it is 3 and load_url() makes it 4 before the queue
  // runs, the handler still gets 3 and can tell that the commit belongs to the earlier load.
  post([commit = WebCommit{std::move(url), generation, engine_step, page_started_without_gesture,
                           user_acted_on_state_left}](FakeWebView& view) {
    if (view.handlers_.on_commit) view.handlers_.on_commit(commit);
  });
}

void FakeWebView::post_load_stopped(std::string url) {
  post([stop = WebLoadStop{std::move(url), generation}](FakeWebView& view) {
    if (view.handlers_.on_load_stopped) view.handlers_.on_load_stopped(stop);
  });
}

void FakeWebView::post_title(std::string title) {
  post([title = std::move(title)](FakeWebView& view) {
    if (view.handlers_.on_title) view.handlers_.on_title(title);
  });
}

void FakeWebView::post_same_document(std::string url, SameDocumentChange change, int steps, bool gesture,
                                     bool ends_shell_load) {
  post([event = WebSameDocument{std::move(url), change, steps, gesture, ends_shell_load}](FakeWebView& view) {
    if (view.handlers_.on_same_document) view.handlers_.on_same_document(event);
  });
}

void FakeWebView::post_new_window(std::string url, bool user_gesture, bool same_press) {
  // Counted before the request is built, so the request includes its own input: from 4, a fresh
  // gesture sends 5. Another window from the same press, or one without a gesture, sends 4.
  if (user_gesture && !same_press) ++user_inputs;
  post([request = WebNewWindowRequest{std::move(url), user_gesture, committed_url, document_leaving,
                                      user_inputs, user_input_age}](FakeWebView& view) {
    if (view.handlers_.on_new_window) view.handlers_.on_new_window(request);
  });
}

std::uint64_t FakeWebView::post_permission(std::string url, std::vector<WebPermissionKind> kinds) {
  if (!handlers_.on_permission) return 0;  // denied at once, as without a handler
  // Held under this view's id before the handler hears of it, so the caller has the request's id
  // at once.
  const auto id = engine_.hold_permission(id_);
  post([request = WebPermissionRequest{id, std::move(url), std::move(kinds)}](FakeWebView& view) {
    // Needs no check of its own: the request is posted only when the handler is set.
    view.handlers_.on_permission(request);
  });
  return id;
}

void FakeWebView::post_fullscreen(bool on) {
  post([on](FakeWebView& view) {
    if (view.handlers_.on_fullscreen) view.handlers_.on_fullscreen(on);
  });
}

void FakeWebView::post_audio(bool playing) {
  post([playing](FakeWebView& view) {
    // Set inside the task, so the flag changes together with the handler call and not yet when
    // post_audio() returns.
    view.playing_audio = playing;
    if (view.handlers_.on_audio) view.handlers_.on_audio(playing);
  });
}

void FakeWebView::post_find_count(std::uint32_t matches) {
  post([matches](FakeWebView& view) {
    if (view.handlers_.on_find_count) view.handlers_.on_find_count(matches);
  });
}

void FakeWebView::post_load_failed(std::string url, WebLoadError kind, CertificateProblems problems) {
  post([failure = WebLoadFailure{std::move(url), kind, problems}](FakeWebView& view) {
    if (view.handlers_.on_load_failed) view.handlers_.on_load_failed(failure);
  });
}

void FakeWebView::post_unresponsive() {
  post([unresponsive = WebUnresponsive{generation}](FakeWebView& view) {
    if (view.handlers_.on_unresponsive) view.handlers_.on_unresponsive(unresponsive);
  });
}

void FakeWebView::post_download_started(std::uint64_t id, std::string url, std::string path) {
  post([start = WebDownloadStart{id, std::move(url), std::move(path)}](FakeWebView& view) {
    if (view.handlers_.on_download_started) view.handlers_.on_download_started(start);
  });
}

void FakeWebView::post_download_finished(std::uint64_t id, std::string url, std::string path,
                                         bool succeeded) {
  post([end = WebDownloadEnd{id, std::move(url), std::move(path), succeeded}](FakeWebView& view) {
    if (view.handlers_.on_download_finished) view.handlers_.on_download_finished(end);
  });
}

std::uint64_t FakeWebView::start_download(std::string url, std::string_view suggested_name) {
  const std::uint64_t id = engine_.next_download_id();
  const std::filesystem::path folder = engine_.options.download_dir.empty()
                                           ? user_download_dir_of_process()
                                           : std::filesystem::path(engine_.options.download_dir);
  const std::string name = safe_download_name(suggested_name);
  // When no path can be reserved, the plain folder and name are reported instead. The start event
  // still goes out, and a failed finish follows it in the queue.
  auto reserved = reserve_download_path(folder, name);
  const std::string path = reserved ? reserved->string() : (folder / name).string();
  engine_.download_paths[id] = path;
  // Stored before url is moved into the start event; both ways of finishing read the address from
  // here.
  engine_.download_urls[id] = url;
  post_download_started(id, std::move(url), path);
  if (!reserved) post_download_finished(id, engine_.download_urls[id], path, false);
  return id;
}

void FakeWebView::finish_download(std::uint64_t id, bool succeeded, std::string_view body) {
  // at() throws for an id that has no recorded path.
  const std::string& path = engine_.download_paths.at(id);
  if (succeeded) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << body;
  } else {
    // Removal is best effort: this overload reports an error through its argument instead of
    // throwing, and the failed finish is posted either way.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
  post_download_finished(id, engine_.download_urls.at(id), path, succeeded);
}

bool FakeWebView::navigate_from_page(std::string url, bool user_gesture) {
  // A shell document goes nowhere but where the shell sends it, unasked.
  if (options.shell_document) return false;
  // With no handler the navigation is allowed. The handler is asked directly, not through the
  // queue, because its answer is the return value, and it still sees the old committed_url, which
  // changes only afterwards.
  const bool allowed =
      !handlers_.on_navigation || handlers_.on_navigation(WebNavigation{url, user_gesture, committed_url,
                                                                        document_leaving, redirected_load});
  if (allowed) {
    current_url = url;
    committed_url = url;
    // The unfinished load is queued ahead of the commit. The generation stays as it is, since the
    // page moved by itself.
    post_load(url, false);
    post_commit(std::move(url));
  }
  return allowed;
}

// Both addresses change at once and no event is posted; a load or commit event has to be posted
// separately.
void FakeWebView::load_url(const std::string& url) {
  ++generation;
  loaded_urls.push_back(url);
  current_url = url;
  committed_url = url;
}

void FakeWebView::load_html(const std::string& html, const std::string& base_url) {
  ++generation;
  loaded_html.emplace_back(html, base_url);
  current_url = base_url;
  committed_url = base_url;
}

void FakeWebView::evaluate_script(const std::string& script, ScriptWorld world, ScriptDone done) {
  evaluated.push_back({script, world});
  if (!done) return;
  // The answer is worked out during the call and only its delivery waits. It goes straight to the
  // queue, not through post(), so done does not depend on the view still being there.
  Result<std::string> result = script_result ? script_result(script) : Result<std::string>("null");
  platform_.loop_.queue().post([done = std::move(done), result = std::move(result)] { done(result); });
}

void FakeWebView::print_to_pdf(const std::string& path, std::function<void(Status)> done) {
  pdf_paths.push_back(path);
  // Reports success without writing a file; the path is only recorded.
  if (done) platform_.loop_.queue().post([done = std::move(done)] { done(ok()); });
}

void FakeWebView::snapshot(std::function<void(Result<WebSnapshot>)> done) {
  if (!done) return;
  // A uniform image of the view's size in the background colour.
  const Color color = background.value_or(Color{255, 255, 255, 255});
  WebSnapshot image;
  // Fractions are cut off, not rounded: bounds of 100.9 by 50.5 give 100 by 50 pixels, which is
  // 100 * 50 * 4 = 20000 bytes.
  image.width = static_cast<int>(bounds.width);
  image.height = static_cast<int>(bounds.height);
  image.rgba.reserve(static_cast<std::size_t>(image.width) * image.height * 4);
  for (int i = 0; i < image.width * image.height; ++i) {
    image.rgba.insert(image.rgba.end(), {color.red, color.green, color.blue, color.alpha});
  }
  platform_.loop_.queue().post([done = std::move(done), image = std::move(image)] { done(image); });
}

void FakeWebView::attach_request_filter() {
  // Repeated calls stop here, so the count rises only when the filter goes from detached to
  // attached.
  if (filter_attached) return;
  filter_attached = true;
  ++filter_attach_count;
}

}  // namespace velmorin
