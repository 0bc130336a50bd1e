#pragma once
// Knows when a load the shell started has ended, however it ends.
//
// The engine reports most ends itself: a commit, a failure, a finish without
// a document. A page can cancel the load before the engine has started it,
// though (window.stop() while the navigation is being decided), and then the
// engine says nothing at all and stays "loading" for ever, naming the load as
// its address. That holds for a load of another site too, which the engine
// means to move to a page process of its own: the page still stops it while
// it is being decided. So:
//  - once the load has had time to start, the watch asks the page process
//    with a message it answers only after everything sent to it before,
//    twice, so that the engine's go-ahead for the load has as good as
//    reached it. A load the page process keeps and has still not started by
//    then is taken as never starting. On a busy machine the engine may still
//    be on its way to the go-ahead, though: a start that follows the browser's
//    own decision on the load, with nothing decided since, is the load
//    after all (the view checks the decision), and takes the end back.
//  - a load that has not started within a few seconds, wherever it goes, is
//    taken as ended: four, or twice as long as a load took to start lately,
//    since a busy machine starts page processes slowly (a load given up that
//    starts after all counts too), once the page process has answered a
//    message sent then: a page process stuck in a script holds up every
//    load asked of it, another site's too, and such a load waits for the
//    process to answer or be ended, not a few seconds. Should the load still
//    start, the tab names the page on screen until it commits, which is
//    harmless, where a load taken for alive would leave the bar naming a
//    site that is not on screen for good.
// Only the engine's start of the load watched counts (or one that names no
// address yet): a page's own navigation, started in its place, does not keep
// the load's address up.
// The first load of a view, over no document, is the engine's to end: no
// page can stop it, and nothing else is on screen.

#include <webkit/webkit.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace velmorin {

// Whether the engine may load `url` in a page process other than that of the
// document showing (`document_url`): a web address of another host than the
// document's, or a local file from a document that is none.
bool may_load_in_another_process(std::string_view url, std::string_view document_url);

// Whether the engine's start of a main-frame load at `started` is the start
// of the load the shell asked for at `asked`: the same address once the
// engine has normalised it (scheme and host case, default port, empty path).
bool is_start_of(std::string_view started, std::string_view asked);

// How long a load over a document may take to start before it is taken as
// ended, when the slowest start of late took `slowest_recent_start`.
std::chrono::milliseconds give_up_within(std::chrono::milliseconds slowest_recent_start);

class ShellLoadWatch {
 public:
  // Told the address of a load that ended without the engine reporting it,
  // and whether the engine may still ask about it: only a load given up for
  // being slow may. One the page process has answered about, or the engine
  // stopped, was asked about already if ever: a later question on its
  // address is a page's.
  using Ended = std::function<void(const std::string& url, bool may_be_asked_still)>;

  ShellLoadWatch(WebKitWebView* view, Ended ended);
  ~ShellLoadWatch();
  ShellLoadWatch(const ShellLoadWatch&) = delete;
  ShellLoadWatch& operator=(const ShellLoadWatch&) = delete;

  // The shell started a load of `url` over the document at `document_url`;
  // whatever was watched before is not any more.
  void begin(std::string url, std::string_view document_url);
  // The shell's load of `url` started again (see UserLoadGuard): should its
  // end have been reported, its start takes that back.
  void begin_again(std::string url, std::string_view document_url);
  // The engine started the main frame's load of `url`: when it is the load
  // watched, the engine reports its end from now on. True when it is the
  // load last reported ended for not starting in time, none begun since, or
  // one reported ended that began again. Whether the start is really that
  // load's is the caller's to know.
  bool engine_started(std::string_view url);
  // The load committed or its end was reported.
  void ended();
  // Whether the engine started the load begun last.
  bool started() const;

  // How long a load over a document may take to start now, after the starts
  // seen lately.
  static std::chrono::milliseconds give_up_now();

  // How long a load may take to start before the page process is asked.
  static constexpr std::chrono::milliseconds kStartWithin{750};
  // How long a load over a document may take to start at all: at least, and
  // at most however slow the machine has been.
  static constexpr std::chrono::milliseconds kGiveUpWithin{4000};
  static constexpr std::chrono::milliseconds kGiveUpWithinAtMost{12000};

 private:
  struct Watched;
  void check_after_idle();
  // Reports the load ended once the page process has answered `asks_left`
  // messages in turn, unless it started meanwhile.
  void ask_page(std::uint64_t serial, int asks_left, bool may_be_asked_still);
  void report(std::uint64_t serial, bool may_be_asked_still);
  void cancel_timers();

  WebKitWebView* view_;  // the view of the GtkWebViewImpl that owns this watch
  Ended ended_;
  std::shared_ptr<Watched> watched_;  // async answers hold it weakly
  guint start_timer_ = 0;
  guint give_up_timer_ = 0;
  guint idle_check_ = 0;
};

}  // namespace velmorin
