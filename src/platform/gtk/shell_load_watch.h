#pragma once
// Knows when a load the shell started has ended, however it ends.
//
// The engine reports most ends itself: a commit, a failure, a finish without
// a document. A page can cancel the load before the engine has started it,
// though (window.stop() while the navigation is being decided), and then the
// engine says nothing at all and stays "loading" for ever, naming the load as
// its address. So once the load has had time to start, the watch asks the
// page process with a message it answers only after everything sent to it
// before, twice, so that the engine's go-ahead for the load has surely
// reached the page: a load the page process has still not started by then
// never starts. A load of another site is the exception: the engine moves it
// to a page process of its own, which the page cannot stop and which may
// take a while to start; its end is the engine's to report, as is that of
// the first load of a view, which no page can stop.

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

class ShellLoadWatch {
 public:
  // Told the address of a load that ended without the engine reporting it.
  using Ended = std::function<void(const std::string& url)>;

  ShellLoadWatch(WebKitWebView* view, Ended ended);
  ~ShellLoadWatch();
  ShellLoadWatch(const ShellLoadWatch&) = delete;
  ShellLoadWatch& operator=(const ShellLoadWatch&) = delete;

  // The shell started a load of `url` over the document at `document_url`;
  // whatever was watched before is not any more.
  void begin(std::string url, std::string_view document_url);
  // The engine started the main frame's load: from now on it reports the end.
  void engine_started();
  // The load committed or its end was reported.
  void ended();

  // How long a load may take to start before the page process is asked.
  static constexpr std::chrono::milliseconds kStartWithin{750};

 private:
  struct Watched;
  void check_after_idle();
  void ask_page(std::uint64_t serial, int asks_left);
  void report(std::uint64_t serial);

  WebKitWebView* view_;  // the view of the GtkWebViewImpl that owns this watch
  Ended ended_;
  std::shared_ptr<Watched> watched_;  // async answers hold it weakly
  guint start_timer_ = 0;
  guint idle_check_ = 0;
};

}  // namespace velmorin
