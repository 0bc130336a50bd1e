/*
 * Backs the platform interfaces with in-memory objects that record calls and answer from fields
 * set beforehand. Windows and engines add themselves to the platform's raw-pointer lists when
 * built and take themselves out when destroyed, so the platform must outlive them. Window events,
 * program results and clipboard answers go through the loop's queue, while questions, window moves
 * and credential calls answer at once. Menu choices go to the menu channel instead.
 */
#include "platform/fake/fake_platform.h"

#include <algorithm>

namespace velmorin {

namespace {

// Keeps the order of the remaining pointers and does nothing when the item is absent.
template <class T>
void forget(std::vector<T*>& list, const T* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

}  // namespace

FakePlatform::FakePlatform() = default;
FakePlatform::~FakePlatform() {
  menu_channel_.close();
}

FakeWindow* FakePlatform::window(WindowId id) const {
  for (auto* window : windows_) {
    if (window->id() == id) return window;
  }
  return nullptr;
}

FakeWebView* FakePlatform::webview(WebViewId id) const {
  for (auto* view : webviews_) {
    if (view->id() == id) return view;
  }
  return nullptr;
}

Result<std::unique_ptr<Window>> FakePlatform::create_window(const WindowOptions& options) {
  // A refused window uses up no id, as this returns before the counter moves.
  if (fail_windows) return fail("failed to build window");
  return std::make_unique<FakeWindow>(*this, next_window_id_++, options);
}

Result<std::shared_ptr<WebEngine>> FakePlatform::create_web_engine(const WebEngineOptions& options) {
  return std::make_shared<FakeWebEngine>(*this, options);
}

std::unique_ptr<Menu> FakePlatform::create_menu(std::vector<MenuEntry> entries) {
  return std::make_unique<FakeMenu>(*this, std::move(entries));
}

bool FakePlatform::ask_yes_no(const std::string& title, const std::string& text, const Window* owner) {
  questions.push_back({title, text, owner});
  loop_.queue().hold();
  if (while_question_open) while_question_open();
  loop_.queue().release();
  // Answers are read after the callback, so while_question_open can still add one. With answers
  // {true, false}, two questions return true then false, and a third returns false.
  if (answers.empty()) return false;
  const bool answer = answers.front();
  answers.erase(answers.begin());
  return answer;
}

Status FakePlatform::open_uri_externally(const std::string& uri) {
  opened_uris.push_back(uri);
  return external_result;
}

Status FakePlatform::show_in_file_manager(const std::string& path) {
  revealed_paths.push_back(path);
  return external_result;
}

void FakePlatform::run_program(const std::vector<std::string>& argv, std::function<void(Status)> done) {
  programs_run.push_back(argv);
  // The result is copied now, so changing program_result before the loop runs doesn't alter this
  // run's answer.
  loop_.proxy().post([done = std::move(done), result = program_result] {
    if (done) done(result);
  });
}

void FakePlatform::read_clipboard_text(std::function<void(std::optional<std::string>)> done) {
  if (clipboard_answers_wait) {
    clipboard_reads.push_back(std::move(done));
    return;
  }
  loop_.proxy().post([done = std::move(done), text = clipboard_text] {
    if (done) done(text);
  });
}

// Windows

FakeWindow::FakeWindow(FakePlatform& platform, WindowId id, WindowOptions options)
    : options(options), title(options.title), platform_(platform), id_(id) {
  // scale still has its default of 1.0 here, so an inner size of 800 by 600 gives the same
  // physical size; changing scale later leaves physical_size as it is.
  physical_size = {options.inner_size.width * scale, options.inner_size.height * scale};
  platform_.windows_.push_back(this);
}

FakeWindow::~FakeWindow() {
  forget(platform_.windows_, this);
}

void FakeWindow::emit(decltype(WindowEvent::kind) kind) {
  platform_.loop_.deliver(WindowEvent{id_, kind});
}

bool FakeWindow::uses_dark_colors() const {
  switch (color_scheme) {
    case ColorScheme::Dark:
      return true;
    case ColorScheme::Light:
      return false;
    case ColorScheme::System:
      break;
  }
  return desktop_dark;
}

Status FakeWindow::begin_move() {
  // Counts only when the scripted result tests true, so a refused move leaves the count alone.
  if (move_resize_result) ++move_count;
  return move_resize_result;
}

Status FakeWindow::begin_resize(WindowEdge edge) {
  if (move_resize_result) resize_edges.push_back(edge);
  return move_resize_result;
}

Status FakeWindow::set_outer_rect(const Rect& rect) {
  placed.push_back(rect);
  outer = rect;
  return ok();
}

Result<std::unique_ptr<WebView>> FakeWindow::create_webview(WebEngine& engine, WebViewOptions view_options,
                                                            WebViewHandlers handlers) {
  if (fail_webviews) return fail("failed to build webview");
  // The cast is unchecked: the engine must be a FakeWebEngine, such as create_web_engine gives.
  auto& fake_engine = static_cast<FakeWebEngine&>(engine);
  return std::make_unique<FakeWebView>(platform_, fake_engine, platform_.next_webview_id_++, id_,
                                       std::move(view_options), std::move(handlers));
}

// Engine

FakeWebEngine::FakeWebEngine(FakePlatform& platform, WebEngineOptions options)
    : options(std::move(options)), platform_(platform) {
  platform_.engines_.push_back(this);
}

FakeWebEngine::~FakeWebEngine() {
  forget(platform_.engines_, this);
}

bool FakeWebEngine::would_block(std::string_view request_url, std::string_view page_url) const {
  if (rules_set.empty()) return false;
  // Only the latest rules count, and a decider is built anew on each call.
  return make_request_decider(rules_set.back())->blocks(request_url, page_url);
}

void FakeWebEngine::answer_permission(std::uint64_t id, bool allow) {
  const auto it = pending.find(id);
  // An id that isn't open, or was already answered, is dropped without a record.
  if (it == pending.end()) return;
  pending.erase(it);
  answers.push_back({id, allow});
}

void FakeWebEngine::clear_browsing_data(std::function<void(Status)> done) {
  ++clear_count;
  // The call is counted above even when nobody is to be told of the end.
  if (!done || clear_never_ends) return;
  platform_.loop_.queue().post([done = std::move(done), result = clear_result] { done(result); });
}

// Menus

FakeMenu::FakeMenu(FakePlatform& platform, std::vector<MenuEntry> entries)
    : platform_(platform), entries_(std::move(entries)) {}

MenuEntry* FakeMenu::find_mutable(std::string_view id) {
  for (auto& entry : entries_) {
    // Separators never match, even by id, and the first of several entries with the same id wins.
    if (!entry.separator && entry.id == id) return &entry;
  }
  return nullptr;
}

const MenuEntry* FakeMenu::find(std::string_view id) const {
  // find_mutable changes nothing itself, and the pointer goes out as const again.
  return const_cast<FakeMenu*>(this)->find_mutable(id);
}

bool FakeMenu::choose(std::string_view id) {
  const MenuEntry* entry = find(id);
  if (!entry || !entry->enabled) return false;
  platform_.menu_channel_.push(entry->id);
  return true;
}

void FakeMenu::set_label(std::string_view id, const std::string& label) {
  if (auto* entry = find_mutable(id)) entry->label = label;
}

void FakeMenu::set_enabled(std::string_view id, bool enabled) {
  if (auto* entry = find_mutable(id)) entry->enabled = enabled;
}

void FakeMenu::popup(Window& window, std::optional<Point> position) {
  shown.push_back({window.id(), position});
}

// Credential store

Result<std::string> FakeCredentialStore::read(const std::string& user) {
  // The namespace is spelled out because the member fail hides the free function of that name
  // inside this class.
  if (fail) return velmorin::fail("credential store unavailable");
  const auto it = secrets.find(user);
  if (it == secrets.end()) return velmorin::fail("no credential for " + user);
  return it->second;
}

Status FakeCredentialStore::write(const std::string& user, const std::string& secret) {
  if (fail) return velmorin::fail("credential store unavailable");
  secrets[user] = secret;
  return ok();
}

Status FakeCredentialStore::remove(const std::string& user) {
  if (fail) return velmorin::fail("credential store unavailable");
  // Removing a user with no entry also reports success.
  secrets.erase(user);
  return ok();
}

}  // namespace velmorin
