// The real browser and its profile files: a second start hands its address to
// the running instance and a stale instance.json hands nothing to whoever
// holds its port, an address's password reaches no profile file, quitting saves the tabs and removes
// instance.json, the next start restores them; local clients that stall, guess or flood cannot block or forge
// a hand-off; and a browser killed while it saves never leaves a tabs.json that fails to read.

#include <gtest/gtest.h>
#include <signal.h>

#include <future>
#include <random>

#include "base/files.h"
#include "net/loopback_listener.h"
#include "shell/session/instance_file.h"
#include "shell/session/instance_handoff.h"
#include "shell/session/session_file.h"
#include "storage/storage.h"
#include "test_support/loopback_http_server.h"
#include "test_support/temp_dir.h"
// After the store's headers: X11's Status macro would rename their return type.
#include "shell_e2e_support.h"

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

  Result<SavedTabs> saved_tabs() { return read_session_file(profile()); }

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

// instance.json left by a dead browser names a port a local program now holds,
// answering "OK" to everything: the start gives it neither the token nor its
// address, opens its own window and takes instance.json over.
TEST_F(SessionE2E, AStaleInstanceFileHandsNothingToWhoeverHoldsItsPort) {
  const std::string stale_token = "00112233445566778899aabbccddeeff";
  auto hostile = LoopbackListener::open(0, LoopbackLimits{.per_connection = std::chrono::milliseconds(5000)});
  ASSERT_TRUE(hostile);
  ASSERT_TRUE(write_instance_file(profile(), Lock{hostile->port(), stale_token}));
  auto heard = std::async(std::launch::async, [&] {
    std::string all;
    auto connection = hostile->accept_connection(std::chrono::milliseconds(60000));
    if (!connection || !*connection) return all;
    while (auto line = (*connection)->read_line()) {
      if (!*line) break;
      all += **line + "\n";
      (void)(*connection)->write("OK\n");
    }
    return all;
  });

  auto browser = start({server_.url("/one?session=s3cr3t")});
  ASSERT_TRUE(server_.wait_for_request("/one?session=s3cr3t", seconds(60)))
      << "the start opened no window of its own";
  EXPECT_TRUE(browser->running());
  const std::string got = heard.get();
  EXPECT_TRUE(got.starts_with("VELMORIN")) << "the start never asked the recorded port: " << got;
  EXPECT_EQ(got.find(stale_token), std::string::npos) << got;
  EXPECT_EQ(got.find("s3cr3t"), std::string::npos) << got;
  EXPECT_TRUE(wait_until(
      [&] {
        const std::optional<Lock> lock = read_instance_file(profile());
        return lock && lock->port != hostile->port() && lock->token != stale_token;
      },
      seconds(30)))
      << "the start did not take instance.json over";
}

// A page opened with a user name and password in its address: neither
// tabs.json nor velmorin.db ever holds them.
TEST_F(SessionE2E, AnAddressesPasswordReachesNoProfileFile) {
  const std::string plain = server_.url("/one?session=x");
  ASSERT_TRUE(plain.starts_with("http://"));
  const std::string with_password = "http://user:s3cr3t@" + plain.substr(7);
  auto browser = start({with_password});
  ASSERT_TRUE(server_.wait_for_request("/one?session=x", seconds(60)));
  const auto database = profile() / "velmorin.db";
  const auto stored_visits = [&] {
    auto storage = open_storage(database);
    if (!storage) return std::vector<Visit>{};
    return list_recent_visits(*storage, 10).value_or(std::vector<Visit>{});
  };
  ASSERT_TRUE(wait_until([&] { return !stored_visits().empty(); }, seconds(30))) << "no visit recorded";
  for (const Visit& visit : stored_visits()) EXPECT_EQ(visit.url, plain);
  ASSERT_TRUE(wait_until([&] { return saved_tabs() && saved_tabs()->urls.size() == 1; }, seconds(30)));
  EXPECT_EQ(saved_tabs()->urls, std::vector<std::string>{plain});
  for (const char* file : {"velmorin.db", "velmorin.db-wal", "tabs.json"}) {
    const std::string bytes = read_file(profile() / file).value_or("");
    EXPECT_EQ(bytes.find("s3cr3t"), std::string::npos) << file;
  }
  EXPECT_TRUE(browser->running());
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
  send("VELMORIN2 ");  // stalls in its first line
  // A guessed proof after the greeting, sent without waiting for the challenge.
  send(build_handoff_greeting(std::string(32, '0')) + std::string(64, '0') + "\n" + server_.url("/forged") +
       "\n\n");
  send("VELMORIN1 " + lock->token + "\n" + server_.url("/forged") +
       "\n\n");                    // the token itself, in the old form
  send(std::string(200000, 'A'));  // a flood without a line end

  auto second = start({server_.url("/two")});
  ASSERT_TRUE(wait_until([&] { return !second->running(); }, seconds(30))) << "the second start kept running";
  EXPECT_EQ(second->exit_status(), 0);
  EXPECT_TRUE(server_.wait_for_request("/two", seconds(30)));
  // Every hostile connection was closed without an "OK".
  for (auto& reply : hostile) {
    Result<std::string> answer = reply.get();
    EXPECT_TRUE(!answer || answer->find("OK") == std::string::npos) << *answer;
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
      // A longer wait than a start's own: the instance may still be building its window.
      ASSERT_TRUE(hand_off_to_instance(*lock, addresses, std::chrono::milliseconds(5000)));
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
