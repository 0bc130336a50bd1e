#include "platform/gtk/shell_load_watch.h"

#include <algorithm>
#include <array>
#include <optional>
#include <tuple>
#include <utility>

#include "base/ascii.h"
#include "platform/webext/protocol.h"

namespace velmorin {
namespace {

// The host of a web address, lower-cased; none for any other address.
std::optional<std::string> web_host(std::string_view url) {
  const std::string text(url);
  g_autofree char* scheme = g_uri_parse_scheme(text.c_str());
  if (!scheme || (g_ascii_strcasecmp(scheme, "http") != 0 && g_ascii_strcasecmp(scheme, "https") != 0))
    return std::nullopt;
  g_autoptr(GUri) parsed = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
  const char* host = parsed ? g_uri_get_host(parsed) : nullptr;
  if (!host) return std::nullopt;
  g_autofree char* lower = g_ascii_strdown(host, -1);
  return std::string(lower);
}

// Decoded, so that the engine's escaping of a character makes no difference.
std::string unescaped(const char* text) {
  if (!text) return {};
  g_autofree char* plain = g_uri_unescape_string(text, nullptr);
  return plain ? plain : text;
}

// An address as the engine would name it, fragment left out; none when it
// does not parse.
using AddressKey = std::tuple<std::string, std::string, int, std::string, std::string>;
std::optional<AddressKey> address_key(std::string_view url) {
  const std::string text(url);
  g_autoptr(GUri) parsed = g_uri_parse(
      text.c_str(), GUriFlags(G_URI_FLAGS_PARSE_RELAXED | G_URI_FLAGS_ENCODED | G_URI_FLAGS_SCHEME_NORMALIZE),
      nullptr);
  if (!parsed) return std::nullopt;
  g_autofree char* scheme = g_ascii_strdown(g_uri_get_scheme(parsed), -1);
  std::string host;
  if (const char* raw_host = g_uri_get_host(parsed)) {
    g_autofree char* ascii = g_hostname_to_ascii(raw_host);
    g_autofree char* lower = g_ascii_strdown(ascii ? ascii : raw_host, -1);
    host = lower;
  }
  return AddressKey{scheme, host, g_uri_get_port(parsed), unescaped(g_uri_get_path(parsed)),
                    unescaped(g_uri_get_query(parsed))};
}

// How long the engine took to start the last few loads watched. The watches
// all live on the main thread.
class RecentStarts {
 public:
  void add(std::chrono::milliseconds took) {
    took_[next_] = took;
    next_ = (next_ + 1) % took_.size();
  }
  std::chrono::milliseconds slowest() const { return *std::max_element(took_.begin(), took_.end()); }

 private:
  std::array<std::chrono::milliseconds, 8> took_{};
  std::size_t next_ = 0;
};

RecentStarts& recent_starts() {
  static RecentStarts starts;
  return starts;
}

}  // namespace

std::chrono::milliseconds give_up_within(std::chrono::milliseconds slowest_recent_start) {
  return std::clamp(2 * slowest_recent_start, ShellLoadWatch::kGiveUpWithin,
                    ShellLoadWatch::kGiveUpWithinAtMost);
}

bool may_load_in_another_process(std::string_view url, std::string_view document_url) {
  if (starts_with_ascii_nocase(url, "file:")) return !starts_with_ascii_nocase(document_url, "file:");
  const auto host = web_host(url);
  return host && host != web_host(document_url);
}

bool is_start_of(std::string_view started, std::string_view asked) {
  if (started == asked) return true;
  const auto started_key = address_key(started);
  return started_key && started_key == address_key(asked);
}

struct ShellLoadWatch::Watched {
  std::uint64_t serial = 0;        // counts the loads begun
  std::optional<std::string> url;  // the load watched, until its end is known
  // The page on screen keeps the load in its own process: once it has taken
  // the engine's go-ahead without starting the load, the load never starts.
  bool page_process_keeps = true;
  bool started = false;  // the engine started it
  std::chrono::steady_clock::time_point begun;
  // The load last reported ended for not starting in time, which the engine
  // may still start.
  std::optional<std::string> given_up;
  // An end of loading may be this load's. In a view that shows no document
  // yet, only once the engine was seen loading since the load began: until
  // then it is the end of the load it replaced (a new tab's first blank page).
  bool loading_seen = false;
  // Its end was reported, and it began again since.
  bool resumes = false;
};

ShellLoadWatch::ShellLoadWatch(WebKitWebView* view, Ended ended)
    : view_(view), ended_(std::move(ended)), watched_(std::make_shared<Watched>()) {
  g_signal_connect(view_, "notify::is-loading", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer data) {
                     auto* self = static_cast<ShellLoadWatch*>(data);
                     if (!webkit_web_view_is_loading(self->view_)) {
                       self->check_after_idle();
                     } else if (self->watched_->url) {
                       self->watched_->loading_seen = true;
                     }
                   }),
                   this);
}

ShellLoadWatch::~ShellLoadWatch() {
  g_signal_handlers_disconnect_by_data(view_, this);
  cancel_timers();
  if (idle_check_) g_source_remove(idle_check_);
}

void ShellLoadWatch::cancel_timers() {
  if (start_timer_) g_source_remove(std::exchange(start_timer_, 0));
  if (give_up_timer_) g_source_remove(std::exchange(give_up_timer_, 0));
}

void ShellLoadWatch::begin(std::string url, std::string_view document_url) {
  Watched& watched = *watched_;
  ++watched.serial;
  const bool over_document = !document_url.empty();
  watched.page_process_keeps = over_document && !may_load_in_another_process(url, document_url);
  watched.url = std::move(url);
  watched.started = false;
  watched.begun = std::chrono::steady_clock::now();
  watched.given_up.reset();
  watched.loading_seen = over_document;
  watched.resumes = false;
  cancel_timers();
  // Both timers run below the engine's own messages, so that a start the
  // page process has already sent is heard before the load is given up.
  start_timer_ = g_timeout_add_full(
      G_PRIORITY_DEFAULT_IDLE, static_cast<guint>(kStartWithin.count()),
      +[](gpointer data) -> gboolean {
        auto* self = static_cast<ShellLoadWatch*>(data);
        self->start_timer_ = 0;
        if (self->watched_->url && !self->watched_->started && self->watched_->page_process_keeps)
          self->ask_page(self->watched_->serial, 2, false);
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  if (!over_document) return;
  give_up_timer_ = g_timeout_add_full(
      G_PRIORITY_DEFAULT_IDLE, static_cast<guint>(give_up_now().count()),
      +[](gpointer data) -> gboolean {
        auto* self = static_cast<ShellLoadWatch*>(data);
        self->give_up_timer_ = 0;
        // Not stopped in the engine: a load that is only slow still commits.
        // A page process that does not answer holds the load up itself (a
        // script that never yields): the load waits for it, and nobody else.
        if (!self->watched_->started) self->ask_page(self->watched_->serial, 1, true);
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

void ShellLoadWatch::begin_again(std::string url, std::string_view document_url) {
  const bool reported = !watched_->url;
  begin(std::move(url), document_url);
  watched_->resumes = reported;
}

std::chrono::milliseconds ShellLoadWatch::give_up_now() {
  return give_up_within(recent_starts().slowest());
}

bool ShellLoadWatch::engine_started(std::string_view url) {
  Watched& watched = *watched_;
  // A new page process's first start may name no address yet.
  const auto starts = [&](const std::optional<std::string>& load) {
    return load && (url.empty() || is_start_of(url, *load));
  };
  const auto took = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 watched.begun);
  };
  if (starts(watched.url)) {
    watched.started = true;
    cancel_timers();
    recent_starts().add(took());
    return std::exchange(watched.resumes, false);
  }
  if (!starts(watched.given_up)) return false;
  // Given up too early: the next loads wait as long as this one took.
  watched.given_up.reset();
  recent_starts().add(took());
  return true;
}

void ShellLoadWatch::ended() {
  watched_->url.reset();
  cancel_timers();
}

bool ShellLoadWatch::started() const {
  return watched_->started;
}

// The engine stopped loading before it started the load (the shell refused
// it at its decision, or stopped it). What the shell was posted before runs
// first, at its default priority: a load it started since is watched then.
// A load the engine started ends with the engine's own report.
void ShellLoadWatch::check_after_idle() {
  if (!watched_->url || watched_->started || !watched_->loading_seen || idle_check_ ||
      webkit_web_view_is_loading(view_))
    return;
  idle_check_ = g_idle_add(
      +[](gpointer data) -> gboolean {
        auto* self = static_cast<ShellLoadWatch*>(data);
        self->idle_check_ = 0;
        if (!self->watched_->started && !webkit_web_view_is_loading(self->view_))
          self->report(self->watched_->serial, false);
        return G_SOURCE_REMOVE;
      },
      this);
}

void ShellLoadWatch::ask_page(std::uint64_t serial, int asks_left, bool may_be_asked_still) {
  struct Asking {
    ShellLoadWatch* self;  // alive while `watched` is
    std::weak_ptr<Watched> watched;
    std::uint64_t serial;
    int asks_left;
    bool may_be_asked_still;
  };
  // Any answer counts, an error too: a page process that cannot answer
  // starts nothing either.
  webkit_web_view_send_message_to_page(
      view_, webkit_user_message_new(webext::kLoadProbe, nullptr), nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Asking> asking(static_cast<Asking*>(data));
        g_autoptr(GError) error = nullptr;
        g_autoptr(WebKitUserMessage) answer =
            webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, &error);
        const auto watched = asking->watched.lock();
        if (!watched || watched->serial != asking->serial || !watched->url || watched->started) return;
        if (asking->asks_left > 1) {
          asking->self->ask_page(asking->serial, asking->asks_left - 1, asking->may_be_asked_still);
        } else {
          asking->self->report(asking->serial, asking->may_be_asked_still);
        }
      },
      new Asking{this, watched_, serial, asks_left, may_be_asked_still});
}

void ShellLoadWatch::report(std::uint64_t serial, bool may_be_asked_still) {
  if (watched_->serial != serial || !watched_->url) return;
  const std::string url = std::move(*watched_->url);
  ended();
  watched_->given_up = url;
  ended_(url, may_be_asked_still);
}

}  // namespace velmorin
