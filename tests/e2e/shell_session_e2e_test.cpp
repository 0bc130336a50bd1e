// The real browser and its profile files: a second start hands its address to
// the running instance, quitting saves the tabs and removes instance.json, the
// next start restores them; local clients that stall, guess or flood cannot
// block or forge a hand-off; and a browser killed while it saves never leaves
// a tabs.json that fails to read.

#include <gtest/gtest.h>
#include <signal.h>

#include <future>
#include <random>

#include "base/files.h"
#include "net/loopback_listener.h"
#include "shell/session/instance_file.h"
#include "shell/session/instance_handoff.h"
#include "shell/session/session_file.h"
#include "shell_e2e_support.h"
#include "test_support/loopback_http_server.h"
#include "test_support/temp_dir.h"

namespace velmorin::e2e {
namespace {

using std::chrono::seconds;

class SessionE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(screen_.display(), nullptr) << "Xvfb did not start";
    for (const char* path : {"/one", "/two", "/three", "/forged"})
      server_.set_answer(path, {.body = std::string("<!doctype html><title>") + (path + 1) + "</title>"});
    ASSERT_TRUE(create_dirs(profile()));
    // No question at quit: it would wait for a click on its box.
    ASSERT_TRUE(write_file_atomically(profile() / "prefs.json", R"({"warn_on_close": false})"));
  }

  std::filesystem::path profile() const { return home_.path() / "Velmorin"; }
  std::map<std::string, std::string> env() const { return browser_env(screen_, home_.path()); }
  std::unique_ptr<ChildProcess> start(std::vector<std::string> args) {
    args.insert(args.begin(), VELMORIN_BINARY);
    return std::make_unique<ChildProcess>(args, env());
  }

  // Waits until the browser has become the instance (it listens before it writes the file).
  std::optional<Lock> wait_for_instance() {
    std::optional<Lock> lock;
    wait_until([&] { return (lock = read_instance_file(profile())).has_value(); }, seconds(60));
    return lock;
  }

  std::optional<SavedTabs> saved_tabs() {
    auto text = read_file(profile() / "tabs.json");
    if (!text) return std::nullopt;
    auto record = deserialize_saved_tabs(*text);
    if (!record) return std::nullopt;
    return *record;
  }

  PrivateDisplay screen_{1400, 900};
  LoopbackHttpServer server_;
  TempDir home_;
};

TEST_F(SessionE2E, ASecondStartHandsOffAndQuittingSavesWhatTheNextStartRestores) {
  auto first = start({server_.url("/one")});
  ASSERT_TRUE(server_.wait_for_request("/one", seconds(60)));
  ASSERT_TRUE(wait_for_instance()) << "no instance.json";

  auto second = start({server_.url("/two")});
  ASSERT_TRUE(wait_until([&] { return !second->running(); }, seconds(30))) << "the second start kept running";
  EXPECT_EQ(second->exit_status(), 0);
  ASSERT_TRUE(server_.wait_for_request("/two", seconds(30))) << "the handed address never opened";
  EXPECT_TRUE(first->running());

  const std::vector<std::string> both{server_.url("/one"), server_.url("/two")};
  EXPECT_TRUE(wait_until([&] { return saved_tabs() && saved_tabs()->urls == both; }, seconds(30)))
      << "tabs.json never held both tabs";

  // The chrome's Close button, at the right end of the title bar.
  ASSERT_TRUE(click_browser_close_button(screen_));
  ASSERT_TRUE(wait_until([&] { return !first->running(); }, seconds(30))) << "the browser did not quit";
  EXPECT_EQ(first->exit_status(), 0);
  ASSERT_TRUE(saved_tabs());
  EXPECT_EQ(saved_tabs()->urls, both);
  EXPECT_EQ(saved_tabs()->active, 1u);
  EXPECT_FALSE(std::filesystem::exists(profile() / "instance.json"));

  // The next start opens both pages again.
  const int one_before = server_.request_count("/one"), two_before = server_.request_count("/two");
  auto third = start({});
  EXPECT_TRUE(wait_until(
      [&] {
        return server_.request_count("/one") > one_before && server_.request_count("/two") > two_before;
      },
      seconds(60)))
      << "the session was not restored";
}

// A local client that stalls, guesses the token or floods the listener: the
// honest second start still hands off, and nothing forged opens.
TEST_F(SessionE2E, HostileLocalClientsCannotBlockOrForgeAHandoff) {
  auto first = start({server_.url("/one")});
  ASSERT_TRUE(server_.wait_for_request("/one", seconds(60)));
  const std::optional<Lock> lock = wait_for_instance();
  ASSERT_TRUE(lock);

  // Clients that hold connections open, each sending a little or nothing.
  std::vector<std::future<Result<std::string>>> hostile;
  const auto send = [&](std::string request) {
    hostile.push_back(std::async(std::launch::async, [port = lock->port, request] {
      return exchange_loopback_request(port, request, std::chrono::milliseconds(1000),
                                       std::chrono::milliseconds(10000));
    }));
  };
  send("");            // silent
  send("VELMORIN1 ");  // stalls in its first line
  send("VELMORIN1 " + std::string(32, '0') + "\n" + server_.url("/forged") + "\n\n");  // a guessed token
  send("velmorin1 " + lock->token + "\n" + server_.url("/forged") + "\n\n");  // the tag in the wrong case
  send(std::string(200000, 'A'));                                             // a flood without a line end

  auto second = start({server_.url("/two")});
  ASSERT_TRUE(wait_until([&] { return !second->running(); }, seconds(30))) << "the second start kept running";
  EXPECT_EQ(second->exit_status(), 0);
  EXPECT_TRUE(server_.wait_for_request("/two", seconds(30)));
  // Every hostile connection was closed without an "OK".
  for (auto& reply : hostile) {
    Result<std::string> answer = reply.get();
    EXPECT_TRUE(!answer || answer->empty()) << *answer;
  }
  EXPECT_TRUE(first->running());
  EXPECT_FALSE(server_.received("/forged"));
}

// Hand-offs open tabs one after another, each saving the session; the browser
// is killed right after the last one is answered, while its saves are under way.
TEST_F(SessionE2E, ABrowserKilledWhileSavingLeavesAReadableSession) {
  std::mt19937 random(std::random_device{}());
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    std::filesystem::remove(profile() / "instance.json");
    auto browser = start({server_.url("/one")});
    const std::optional<Lock> lock = wait_for_instance();
    ASSERT_TRUE(lock);
    ASSERT_TRUE(wait_until([&] { return saved_tabs().has_value(); }, seconds(60)))
        << "no session saved at start";
    const int handoffs = std::uniform_int_distribution<int>(2, 12)(random);
    for (int i = 0; i < handoffs; ++i) {
      const std::vector<std::string> addresses{server_.url("/two?" + std::to_string(i)),
                                               server_.url("/three?" + std::to_string(i))};
      auto reply =
          exchange_loopback_request(lock->port, build_handoff_request(lock->token, addresses),
                                    std::chrono::milliseconds(1000), std::chrono::milliseconds(5000));
      ASSERT_TRUE(reply && *reply == "OK") << (reply ? *reply : reply.error().display());
    }
    ::kill(browser->pid(), SIGKILL);
    ASSERT_TRUE(wait_until([&] { return !browser->running(); }, seconds(10)));
    auto text = read_file(profile() / "tabs.json");
    ASSERT_TRUE(text);
    EXPECT_TRUE(deserialize_saved_tabs(*text)) << *text;
    EXPECT_FALSE(std::filesystem::exists(profile() / "tabs.json.broken"));
  }
}

}  // namespace
}  // namespace velmorin::e2e
