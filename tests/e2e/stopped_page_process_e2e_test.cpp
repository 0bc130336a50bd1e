// A page process that answers nothing holds up every load asked of it: the
// view waits for it, however long that takes, and reports no end of the load
// meanwhile; once the process goes on, the load starts. Here the process is
// stopped outright, on a real view of the GTK backend.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/gtk/gtk_platform.h"
#include "platform/gtk/shell_load_watch.h"
#include "process_tree.h"
#include "suite_platform.h"
#include "test_support/loopback_http_server.h"

namespace velmorin {
namespace {

using namespace std::chrono_literals;

constexpr auto kWait = 45s;  // a first page on a loaded machine takes long to come

bool is_stopped(int pid) {
  const auto stat = process_stat(pid);
  return stat && stat->state == 'T';
}

// The engine's page processes of this test, wherever below it they run.
std::set<int> page_processes() {
  return descendant_processes(::getpid(), "WebKitWebProces");
}

// Stops the processes, and lets them go on however the test ends.
class StoppedProcesses {
 public:
  explicit StoppedProcesses(std::set<int> pids) : pids_(std::move(pids)) {
    for (const int pid : pids_) ::kill(pid, SIGSTOP);
  }
  ~StoppedProcesses() { go_on(); }
  StoppedProcesses(const StoppedProcesses&) = delete;
  StoppedProcesses& operator=(const StoppedProcesses&) = delete;

  bool all_stopped() const {
    for (const int pid : pids_)
      if (!is_stopped(pid)) return false;
    return true;
  }
  void go_on() {
    for (const int pid : std::exchange(pids_, {})) ::kill(pid, SIGCONT);
  }

 private:
  std::set<int> pids_;
};

LoopbackHttpServer::Answer page(std::string body) {
  LoopbackHttpServer::Answer answer;
  answer.body = std::move(body);
  answer.headers = {{"Cache-Control", "no-store"}};
  return answer;
}

class StoppedPageProcess : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(start_suite_platform(display_, platform_, engine_)); }
  static void TearDownTestSuite() {
    delete engine_;
    // The platform and its display stay: GTK starts once per process.
  }

  void SetUp() override {
    server_.set_answer("/first",
                       page("<!doctype html><title>first</title><script>ipc.postMessage('first')</script>"));
    server_.set_answer(
        "/second", page("<!doctype html><title>second</title><script>ipc.postMessage('second')</script>"));
    auto made = platform_->create_window(WindowOptions{.title = "Velmorin"});
    ASSERT_TRUE(made) << made.error().message;
    window_ = std::move(*made);
    WebViewHandlers handlers;
    handlers.on_message = [this](const WebMessage& message) { messages_.push_back(message.body); };
    handlers.on_load_stopped = [this](const WebLoadStop& stop) { stopped_.push_back(stop.url); };
    handlers.on_load_resumed = [this](const WebLoadResume&) { ++resumed_; };
    WebViewOptions options;
    options.bounds = {0, 0, 1280, 800};
    options.url = server_.url("/first");
    auto view = window_->create_webview(**engine_, options, std::move(handlers));
    ASSERT_TRUE(view) << view.error().message;
    view_ = std::move(*view);
  }
  void TearDown() override {
    view_.reset();
    window_.reset();
  }

  bool page_said(const std::string& text) const {
    for (const std::string& message : messages_)
      if (message == text) return true;
    return false;
  }
  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return run_loop_until(*platform_, done, limit);
  }

  static inline VirtualDisplay* display_ = nullptr;
  static inline Platform* platform_ = nullptr;
  static inline std::shared_ptr<WebEngine>* engine_ = nullptr;
  LoopbackHttpServer server_;
  std::unique_ptr<Window> window_;
  std::unique_ptr<WebView> view_;
  std::vector<std::string> messages_;
  std::vector<std::string> stopped_;
  int resumed_ = 0;
};

// A load of the same site goes to the stopped process: past the time the
// view gives a load to start, it has not given the load up, and the load
// starts once the process goes on (its end may be reported as it answers,
// before the engine starts the load, which then counts as resumed).
TEST_F(StoppedPageProcess, ALoadWaitsForItAndStartsOnceItGoesOn) {
  ASSERT_TRUE(run_until([&] { return page_said("first"); }, kWait)) << "the first page did not load";
  const std::set<int> processes = page_processes();
  ASSERT_FALSE(processes.empty()) << "no page process found";
  StoppedProcesses stopped(processes);
  ASSERT_TRUE(run_until([&] { return stopped.all_stopped(); }, 10s)) << "the page process did not stop";

  view_->load_url(server_.url("/second"));
  const auto past_giving_up = ShellLoadWatch::give_up_now() + 2s;
  EXPECT_FALSE(run_until([&] { return !stopped_.empty(); }, past_giving_up))
      << "the load was reported ended while the page process held it: " << stopped_.front();

  stopped.go_on();
  EXPECT_TRUE(run_until([&] { return page_said("second"); }, kWait))
      << "the load did not start once the page process went on";
  EXPECT_TRUE(stopped_.empty() || resumed_ > 0) << "the load reported ended was not taken up again";
}

}  // namespace
}  // namespace velmorin
