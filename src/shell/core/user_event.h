#pragma once
// Everything that reaches the UI thread from elsewhere travels as one
// UserEvent posted through the event-loop proxy: page and chrome messages,
// webview events, menu choices, hand-offs, ticks and worker results. Every
// payload is an owned copy; no event refers into the shell state.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "account/account_state.h"
#include "answers/answer_records.h"
#include "passwords/lockwen_events.h"
#include "platform/event_loop.h"
#include "platform/webview.h"
#include "privacy/list_update.h"
#include "qev/endpoint.h"
#include "sync/sync_controller.h"

namespace velmorin {

// A page's permission request held open in the engine until answered.
struct PermissionRequest {
  std::string origin;
  std::vector<WebPermissionKind> kinds;
  std::uint64_t request_id = 0;
};

// What the web-engine hooks of a tab ask of the shell.
namespace tab_request {
struct Fullscreen {
  bool on = false;
};
struct QevAddress {
  std::string address;
};
struct ExternalLink {
  std::string url;
  std::string document_url;  // the committed address of the document that asked
};
struct NewWindow {
  std::string url;
  std::uint64_t user_inputs = 0;  // as in WebNewWindowRequest
};
// A new window the page asked the engine for without the user, refused.
struct PopupBlocked {
  std::string url;
};
struct Permission {
  PermissionRequest request;
};
struct PermissionQueue {};
struct AudioChanged {
  bool audible = false;
};
struct LoadFailed {
  std::string url;
  WebLoadError kind = WebLoadError::Other;
  CertificateProblems certificate_problems = 0;  // for BadCertificate
};
struct FindCount {
  std::uint32_t matches = 0;
};
struct RequestBlocked {
  std::string url;
};
// The tab's page process stopped answering (see WebUnresponsive).
struct PageUnresponsive {
  std::uint64_t generation = 0;  // the view's load generation then
};
}  // namespace tab_request

using TabRequest =
    std::variant<tab_request::Fullscreen, tab_request::QevAddress, tab_request::ExternalLink,
                 tab_request::NewWindow, tab_request::Permission, tab_request::PermissionQueue,
                 tab_request::AudioChanged, tab_request::LoadFailed, tab_request::FindCount,
                 tab_request::RequestBlocked, tab_request::PopupBlocked, tab_request::PageUnresponsive>;

// The kinds, numbered as the variant's alternatives.
namespace user_event {
struct ChromeMessage {  // 0
  std::string body;
  std::uint32_t window = 0;
};
struct PageMessage {  // 1
  std::string page_url;
  std::string body;
  std::uint32_t tab = 0;
  std::string origin;        // of the sending document, "null" when opaque
  bool main_frame = true;    // the sender is the tab's main frame
  bool shell_world = false;  // posted by the shell's own scripts, out of the page's reach
};
struct ConsolePanelMessage {  // 2
  std::string body;
  std::uint32_t window = 0;
};
// The tab's main frame committed a new document: what the tab shows now.
struct NavigationCommitted {  // 3
  std::string url;
  std::uint32_t tab = 0;
  std::uint64_t generation = 0;               // the view's load generation when it committed
  int engine_step = 0;                        // see WebCommit
  bool page_started_without_gesture = false;  // see WebCommit
  bool user_acted_on_state_left = false;      // see WebCommit
};
struct PageLoad {  // 4
  std::string url;
  std::uint32_t tab = 0;
  std::uint32_t phase = 0;  // 0 started, 1 finished
};
struct TitleChanged {  // 5
  std::string title;
  std::uint32_t tab = 0;
};
struct TabRequestEvent {  // 6
  TabRequest request;
  std::uint32_t tab = 0;
};
// Events that open a window of their own: no open window is theirs.
struct OpenWindow {  // 7
  static constexpr bool opens_window = true;
  std::optional<std::string> address;
  bool is_private = false;
  // The window whose keys, typed from the command on, are the new window's.
  std::optional<std::uint32_t> keys_from = std::nullopt;
};
struct OpenWindowUrls {  // 8
  static constexpr bool opens_window = true;
  std::vector<std::string> addresses;
};
struct HttpsOnlyStop {  // 9
  std::string url;
  std::uint32_t tab = 0;
};
struct BlockListsUpdated {  // 10
  BlockerListUpdate update;
};
struct InstanceUrls {  // 11
  std::vector<std::string> addresses;
};
struct DownloadStarted {  // 12
  std::uint64_t id = 0;   // the engine's own: downloads are matched by it, never by address
  std::string url;
  std::string destination;
  std::uint32_t tab = 0;  // the tab whose page or navigation started it
};
struct DownloadFinished {  // 13
  std::uint64_t id = 0;
  std::string url;
  std::string path;  // empty when there is none
  bool success = false;
};
struct MenuCommand {  // 14
  std::string id;
};
struct QevPage {  // 15
  std::string target;
  std::string html;
  std::vector<std::string> capabilities;
  std::string console_line;
  std::optional<std::string> title;
  std::optional<qev::QevEndpoint> endpoint;
  std::optional<qev::RegistryListing> listing;
  std::uint64_t serial = 0;
  std::uint32_t tab = 0;
  bool found = false;
};
struct QevAppUrl {  // 16
  std::string target;
  std::string app_url;
  std::string console_line;
  std::optional<qev::QevEndpoint> endpoint;
  std::optional<qev::RegistryListing> listing;
  std::uint64_t serial = 0;
  std::uint32_t tab = 0;
};
struct QevFallbackUrl {  // 17
  std::string host;
  std::uint64_t serial = 0;
  std::uint32_t tab = 0;
};
struct QevLookupFailed {  // 18
  std::string name;
  std::string console_line;
  QevLookup outcome;
  std::uint64_t serial = 0;
  std::uint32_t tab = 0;
  bool web_fallback = false;
};
struct QevAudit {  // 19
  std::string detail;
  std::string kind;
  std::uint32_t tab = 0;
};
struct QevAnswer {  // 20
  std::string target;
  std::string question;
  std::string html;
  std::string answer_digest;
  std::string console_line;
  std::uint64_t history_turns = 0;
  std::uint64_t serial = 0;  // the tab's load serial when asked: a rewritten page never gets an older answer
  std::uint32_t tab = 0;
  std::uint32_t request = 0;
  bool ok = false;
};
struct QevAnswerProgress {  // 21
  std::string target;
  std::string html;
  std::uint64_t serial = 0;
  std::uint32_t tab = 0;
  std::uint32_t request = 0;
};
struct SignInResult {                              // 22
  std::variant<AccountState, std::string> result;  // the account, or the error text
  bool interactive = false;
};
struct OpenSignInTab {  // 23
  std::string url;
};
struct Tick {};         // 24
struct SyncRoundDone {  // 25
  std::unique_ptr<SyncRoundResult> result;
};
struct SyncActivity {  // 26
  std::unique_ptr<PairingEvent> event;
};
struct LockwenSuggestions {  // 27
  LockwenSuggestionsResult result;
  std::string origin;
  std::uint32_t tab = 0;
};
struct LockwenFill {  // 28
  LockwenFillResult result;
  std::string origin;
  std::uint32_t tab = 0;
  std::uint32_t request = 0;
};
struct LockwenPaired {  // 29
  LockwenPairedResult result;
};
// What console code the user ran in the window's active tab gave back.
struct ConsoleResult {  // 30
  std::string text;     // the value as text, or the exception's message
  std::uint32_t window = 0;
  bool ok = false;
};
// The tab's main-frame load ended without a document and without an error
// page (see WebLoadStop); the document before it stays.
struct LoadStopped {  // 31
  std::string url;
  std::uint32_t tab = 0;
  std::uint64_t generation = 0;  // the view's load generation when it ended
};
// The shell's load that the tab's view reported stopped started after all
// (see WebLoadResume).
struct LoadResumed {  // 32
  std::string url;
  std::uint32_t tab = 0;
  std::uint64_t generation = 0;  // the view's load generation when it started
};
// A window's chrome frame has passed: what pages changed in it meanwhile
// goes to its chrome now (mark_tab_changed).
struct ChromeFrameEnd {  // 33
  std::uint32_t window = 0;
};
// The tab's main-frame document changed its own address without a load
// (see WebSameDocument).
struct SameDocumentNavigation {  // 34
  std::string url;
  std::uint32_t tab = 0;
  SameDocumentChange change = SameDocumentChange::Replace;
  int steps = 0;
  bool gesture = false;
  bool ends_shell_load = false;
};
// The chrome's answer to whether one of its fields has the keyboard, asked
// once an address typed in the bar went to a tab (see page_keyboard.h).
struct ChromeKeyboardAnswer {  // 35
  std::uint32_t window = 0;
  std::uint64_t ask = 0;  // the question's number in its window
  bool field_has_keys = false;
};
// The keys typed for a new tab's page have waited long enough for it (see
// page_keyboard.h).
struct NewTabKeysDue {  // 36
  std::uint32_t window = 0;
  std::uint64_t wait = 0;  // the wait's number in its window
};
}  // namespace user_event

struct UserEvent {
  using Kind = std::variant<
      user_event::ChromeMessage, user_event::PageMessage, user_event::ConsolePanelMessage,
      user_event::NavigationCommitted, user_event::PageLoad, user_event::TitleChanged,
      user_event::TabRequestEvent, user_event::OpenWindow, user_event::OpenWindowUrls,
      user_event::HttpsOnlyStop, user_event::BlockListsUpdated, user_event::InstanceUrls,
      user_event::DownloadStarted, user_event::DownloadFinished, user_event::MenuCommand, user_event::QevPage,
      user_event::QevAppUrl, user_event::QevFallbackUrl, user_event::QevLookupFailed, user_event::QevAudit,
      user_event::QevAnswer, user_event::QevAnswerProgress, user_event::SignInResult,
      user_event::OpenSignInTab, user_event::Tick, user_event::SyncRoundDone, user_event::SyncActivity,
      user_event::LockwenSuggestions, user_event::LockwenFill, user_event::LockwenPaired,
      user_event::ConsoleResult, user_event::LoadStopped, user_event::LoadResumed, user_event::ChromeFrameEnd,
      user_event::SameDocumentNavigation, user_event::ChromeKeyboardAnswer, user_event::NewTabKeysDue>;
  Kind kind;

  template <class T>
  requires(!std::is_same_v<std::decay_t<T>, UserEvent> && std::is_constructible_v<Kind, T>)
      UserEvent(T&& payload)
      : kind(std::forward<T>(payload)) {}
};

static_assert(std::variant_size_v<UserEvent::Kind> == 37);

// The proxy every thread posts through; copies share the loop.
using ShellProxy = EventProxy<UserEvent>;

// Where an event belongs, read from its own fields: a `window` field names the
// window, a `tab` field the tab (whichever window holds it); an event that
// opens a window belongs to none yet; anything else goes to the focused window.
struct EventTarget {
  enum Kind { Window, Tab, Focused, None } kind = Focused;
  std::uint32_t id = 0;
};
EventTarget event_target(const UserEvent& event);

}  // namespace velmorin
