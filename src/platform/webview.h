#pragma once
// A webview placed inside a window: what the shell asks of it and the events it
// reports. Every handler runs on the UI thread inside an engine callback; it
// must only copy what it receives and post it, never touch the shell state.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/certificate_problems.h"
#include "base/result.h"
#include "platform/geometry.h"

namespace velmorin {

using WebViewId = std::uint64_t;

// Scripts and messages live in one of two script worlds. Page scripts can see
// and change everything in the page world; the shell world is isolated from
// them, so only scripts the shell injected there can post shell messages.
enum class ScriptWorld { Page, Shell };

class WebView;

// A script run at document start, before any script of the page.
struct UserScript {
  std::string source;
  ScriptWorld world = ScriptWorld::Page;
  bool all_frames = false;  // false: the top frame only
};

struct WebViewOptions {
  Rect bounds;  // logical pixels inside the window
  std::vector<UserScript> scripts;
  // The first page: `html` (with `html_base_url` as its address) when set,
  // otherwise `url`; nothing while both are empty.
  std::string url = "about:blank";
  std::optional<std::string> html;
  std::string html_base_url = "about:blank";
  std::optional<Color> background;
  bool private_mode = false;  // storage and cookies apart from the profile, forgotten at exit
  bool visible = true;
  // Run in the page process of this view of the same window instead of a
  // process of its own (one process start less); only for the shell's own
  // pages, which trust each other.
  const WebView* share_process_with = nullptr;
  // The view holds only the shell's own documents (the chrome, the console
  // panel): it loads nothing but what load_url and load_html give it, once
  // (no reload, from the shell or from inside), takes no drop into its page
  // (a dropped link or file goes to on_drop) and shows no engine menu.
  bool shell_document = false;
};

// A message a page posted with window.ipc.postMessage(text). The sender's
// address, origin and main-frame flag are those of the document that made the
// call, taken in the page's own process: a page cannot claim another sender.
// A call from a document its frame has since left, and every call while the
// tab shows a local file, is dropped there.
struct WebMessage {
  std::string body;
  std::string frame_url;
  bool main_frame = true;
  std::string origin;  // "null" for an opaque origin (data: frames, sandboxes)
};

// A navigation the shell decides before the engine goes on with it: every load
// of the shell's own (load_url, reload), and any navigation to an address that
// never reaches the network (file:, another application's scheme), which the
// engine cannot say is a frame's and which is taken as the tab's. A qev:
// address is the main frame's alone: the shell is asked once the main frame's
// load of it ends (the engine loads nothing from it), and never about a
// frame's. A web navigation a page starts, and every web redirect, goes on
// unasked as the engine made it: the shell hears of it once it commits
// (on_commit), and HTTPS-only mode stops what it refuses in the page process
// (WebEngine::set_https_only).
struct WebNavigation {
  std::string url;
  bool user_gesture = false;
  // The main frame's committed document when the navigation was asked for
  // (empty before the first commit), and whether a load of another document
  // into the main frame was under way then: the document is being replaced.
  std::string document_url;
  bool document_leaving = false;
  // Set when a server redirected the main frame's load under way to `url`:
  // the address whose server sent that redirect (the last of a chain), the
  // site that sent the tab on, whoever started the load.
  std::optional<std::string> redirected_load;
};

// The main frame's load started or finished. A load that ends without a
// document of its own reports no finish: on_load_stopped says so instead.
struct WebLoadEvent {
  std::string url;
  bool finished = false;  // false: started
};

// The main frame committed a new document at `url`: from now on it is what
// the view shows. `generation` as in WebLoadStop.
struct WebCommit {
  std::string url;
  std::uint64_t generation = 0;
  // -1 or +1: the engine's own back or forward through its list (a page's
  // history.back()) committed it; 0 for a load that added an entry.
  int engine_step = 0;
  // The page itself started the load without a user action (a script's
  // location.href from a timer): it left its document, which the user's Back
  // and Forward pass over unless the user acted in it.
  bool page_started_without_gesture = false;
  // The user pressed into the page (a click, a touch, a key) while the state
  // this commit leaves was on screen: the user worked in it, however long
  // before the page moved on.
  bool user_acted_on_state_left = false;
};

// The main frame's load of `url` ended without a document and without an
// error page: stopped, cancelled by the page, refused by HTTPS-only mode in
// the page process, or turned into a download. The document before it stays.
// `generation` is the view's load_generation() when it ended: a load of the
// shell's started after it has a greater one.
struct WebLoadStop {
  std::string url;
  std::uint64_t generation = 0;
};

// The main frame's document changed its own address without a load: a
// history.pushState or replaceState, a fragment, or a step through the
// document's own entries of the engine's back/forward list (the page's
// history.back(), or go_within_document). Only ever within the committed
// document's origin; a frame's own changes are never reported.
enum class SameDocumentChange {
  Push,      // a new entry after the current one; the entries after it are gone
  Replace,   // the current entry names the new address
  Traverse,  // `steps` entries away from the current one, of the same document
};
struct WebSameDocument {
  std::string url;
  SameDocumentChange change = SameDocumentChange::Replace;
  int steps = 0;  // Traverse: negative back, positive forward
  // The first change since the user last clicked into the page or typed in
  // it, while the page still had the activation of it.
  bool gesture = false;
  // The load the shell asked for named another state of this document (its
  // address with a fragment): the engine moved there without a load, which
  // ends that load.
  bool ends_shell_load = false;
};

// A load of the shell's that the view reported stopped (on_load_stopped),
// having waited for its start as long as it could, started after all: a
// slow one, which goes on like any other. `generation` as in WebLoadStop.
struct WebLoadResume {
  std::string url;
  std::uint64_t generation = 0;
};

// The view's page process has stopped answering the engine (a script that
// never yields): nothing sent to it, a load of another site's too, goes on
// until it answers again. `generation` is the view's load_generation() then.
// Said once as it stops answering, and again when the shell starts a load
// while it has still not answered.
struct WebUnresponsive {
  std::uint64_t generation = 0;
};

// A page wants a new window: a link with a target or window.open. The engine
// never opens a window itself.
struct WebNewWindowRequest {
  std::string url;
  bool user_gesture = false;
  std::string document_url;  // as in WebNavigation
  bool document_leaving = false;
  // The number of the user's latest press or key into the view's page (0
  // before the first), from one serial that every view shares: requests with
  // the same number come of the same act of the user's, and no press into a
  // view made later has a number given before.
  std::uint64_t user_inputs = 0;
  // How long that press came before the latest input the page was given,
  // the one whose gesture the request may carry; the longest time when there
  // was none.
  std::chrono::milliseconds user_input_age = std::chrono::milliseconds::max();
};

// A page's new window is the user's act only while the press it comes with is
// this recent: as long as the engine's own activation of a page lasts. A page
// gets an activation from more than presses (a key's release reaches it with
// its press), and an older press is no longer the user asking.
inline constexpr std::chrono::milliseconds kNewWindowPressLasts{5000};

enum class WebPermissionKind { Microphone, Camera, Location, Notifications, Clipboard };

// A permission request held open until WebEngine::answer_permission. Requests
// of other kinds are denied at once and never reported.
struct WebPermissionRequest {
  std::uint64_t id = 0;
  std::string url;  // the main frame's committed address, also when a frame asks
  std::vector<WebPermissionKind> kinds;
};

// Why a load failed; stopped and superseded loads are not reported.
enum class WebLoadError { NotFound = 0, TimedOut = 1, Refused = 2, BadCertificate = 3, Other = 4 };

struct WebLoadFailure {
  std::string url;
  WebLoadError kind = WebLoadError::Other;
  CertificateProblems certificate_problems = 0;  // what the engine found wrong, for BadCertificate
};

// A download is known by its id, unique in the process: two downloads of the
// same address are two downloads.
struct WebDownloadStart {
  std::uint64_t id = 0;
  std::string url;
  std::string path;  // where the file is being saved
};

struct WebDownloadEnd {
  std::uint64_t id = 0;
  std::string url;
  std::string path;  // empty when unknown
  bool succeeded = false;
};

// Every handler may be left empty: messages and events are then dropped, a
// navigation is allowed and a permission request is denied.
struct WebViewHandlers {
  std::function<void(const WebMessage&)> on_message;        // from the page world
  std::function<void(const WebMessage&)> on_shell_message;  // from the shell world
  std::function<bool(const WebNavigation&)> on_navigation;  // true allows it
  std::function<void(const WebLoadEvent&)> on_load;
  std::function<void(const WebCommit&)> on_commit;
  std::function<void(const WebLoadStop&)> on_load_stopped;
  std::function<void(const WebLoadResume&)> on_load_resumed;
  std::function<void(const WebSameDocument&)> on_same_document;
  std::function<void(const std::string& title)> on_title;
  std::function<void(const WebNewWindowRequest&)> on_new_window;
  std::function<void(const WebPermissionRequest&)> on_permission;
  std::function<void(bool has_fullscreen_element)> on_fullscreen;
  std::function<void(bool playing_audio)> on_audio;
  // The number of matches of a new find query (see WebView::find).
  std::function<void(std::uint32_t matches)> on_find_count;
  std::function<void(const WebLoadFailure&)> on_load_failed;
  std::function<void(const WebUnresponsive&)> on_unresponsive;
  // A request of the page that the request filter answered with the empty
  // 403 (the request's address); it never reached the network.
  std::function<void(const std::string& url)> on_request_blocked;
  std::function<void(const WebDownloadStart&)> on_download_started;
  std::function<void(const WebDownloadEnd&)> on_download_finished;
  // A shell-document view: the address of a link or file dropped on it.
  std::function<void(const std::string& url)> on_drop;
};

// The visible area of a webview as 8-bit RGBA rows, top to bottom.
struct WebSnapshot {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

class WebView {
 public:
  virtual ~WebView() = default;

  virtual WebViewId id() const = 0;

  // The engine's current address (empty before the first load). From the
  // start of a load it names that load, before any document of it exists:
  // ask it only about a load under way.
  virtual std::string url() const = 0;
  // The main frame's committed document, the one on screen (empty before the
  // first commit). Whatever asks which site the tab's document belongs to
  // reads this.
  virtual std::string document_url() const = 0;

  virtual void load_url(const std::string& url) = 0;
  virtual void load_html(const std::string& html, const std::string& base_url) = 0;
  virtual void reload() = 0;
  virtual void stop() = 0;
  // Ends the page process of the view's document, and with it every page
  // that process runs, now: for a page that holds up a load the user asked
  // for. The view keeps no document and reports no load of its own for it;
  // the next load_url starts a new process.
  virtual void end_page_process() = 0;
  // Counts the loads the shell started (load_url, load_html, reload).
  virtual std::uint64_t load_generation() const = 0;
  // Moves `steps` entries through the engine's back/forward list (negative:
  // back) when that entry belongs to the document on screen and names
  // `expected_url`: the page gets its popstate or hashchange and nothing is
  // requested. The move is reported through on_same_document. False, with
  // nothing done, when the entry is another document's or names anything else.
  virtual bool go_within_document(int steps, const std::string& expected_url) = 0;

  // The result is the JSON text of the script's value ("null" for undefined),
  // or the script's exception. Whatever the script starts counts as a user
  // gesture: never run page-provided code paths through it when that matters.
  // Before the view's first load_url or load_html it runs nothing and fails.
  using ScriptDone = std::function<void(Result<std::string>)>;
  virtual void evaluate_script(const std::string& script, ScriptWorld world = ScriptWorld::Page,
                               ScriptDone done = {}) = 0;

  virtual void set_bounds(const Rect& logical) = 0;
  virtual void set_visible(bool visible) = 0;
  virtual void focus() = 0;
  // Whether the view is its window's keyboard focus: it takes what is typed
  // into the window (whenever the window has the keyboard).
  virtual bool has_focus() const = 0;
  // A number that grows with each click or touch of the user's into the
  // view (0 before the first), shared by all views: a click since an earlier
  // reading gives another number.
  virtual std::uint64_t latest_click() const = 0;
  virtual void set_background(Color color) = 0;
  virtual void set_zoom(double factor) = 0;

  // Finds `text` in the page, ignoring letter case and wrapping around at the
  // ends, highlights it and selects the match. A new query starts over and
  // reports its match count through on_find_count (0 for an empty text);
  // otherwise the search steps on from the current match and reports nothing.
  virtual void find(const std::string& text, bool backwards, bool new_query) = 0;
  // Ends the search and takes its highlights off the page.
  virtual void end_find() = 0;
  virtual void set_muted(bool muted) = 0;
  virtual bool is_muted() const = 0;
  virtual bool is_playing_audio() const = 0;

  // The browser took the full screen from the page (the user left it, went
  // to the address bar or another tab): the page's requests for it are
  // refused until the user clicks into the view again or it shows a new
  // document. A request never takes the window while another part of the
  // window has the keyboard.
  virtual void refuse_fullscreen_until_clicked() = 0;

  // Shows the system's print dialog for the page.
  virtual void print() = 0;
  // Prints the page to a PDF file without a dialog.
  virtual void print_to_pdf(const std::string& path, std::function<void(Status)> done) = 0;
  virtual void snapshot(std::function<void(Result<WebSnapshot>)> done) = 0;

  // Hands `data` to the shell's own scripts in the main frame's current
  // document, which take it with ipc.on(channel, function (data) {...}) in
  // the shell world. No script is run in the page for it (the data answers a
  // question the shell world keeps open), so unlike evaluate_script it is no
  // user action: nothing the page does on seeing its effect gets a user
  // gesture. Data sent while no document listens waits for the next one;
  // data for a channel without a receiver is dropped.
  virtual void deliver_to_shell_script(const std::string& channel, const std::string& data) = 0;

  // The request filter of this view (see WebEngine::set_request_filter_rules),
  // for every page the view shows from now on. Attaching twice is the same as
  // once. While it is attached the view has no service or shared workers:
  // their requests would pass no filter.
  virtual void attach_request_filter() = 0;
  virtual void detach_request_filter() = 0;
  virtual bool request_filter_attached() const = 0;
};

}  // namespace velmorin
