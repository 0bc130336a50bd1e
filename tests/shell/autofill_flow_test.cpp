// Autofill through the shell on the fake backend, against the project's own
// Lockwen agent: pairing, offering sign-ins for a focused field, filling a
// pick, and the messages and answers that must go nowhere.

#include "shell/autofill/autofill_flow.h"

#include <unistd.h>

#include <fstream>

#include "base/json.h"
#include "passwords/agent_peer.h"
#include "shell/autofill/lockwen_pairing_flow.h"
#include "shell/tabs/navigation.h"
#include "shell/tabs/tabs.h"
#include "shell_fixture.h"

namespace velmorin {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kLogin = "https://example.com:8443/login";

// Two sign-in fields: the focus message of the second, with a request number.
std::string focus_message(std::uint32_t req) {
  return "lkw:{\"op\":\"focus\",\"req\":" + std::to_string(req) +
         ",\"fields\":[{\"type\":\"email\",\"ac\":\"username\",\"name\":\"user\",\"id\":\"\",\"ph\":\"\","
         "\"label\":\"\",\"im\":\"\",\"ml\":-1,\"vis\":true},{\"type\":\"password\",\"ac\":\"current-"
         "password\","
         "\"name\":\"pw\",\"id\":\"\",\"ph\":\"\",\"label\":\"\",\"im\":\"\",\"ml\":-1,\"vis\":true}],"
         "\"focused\":1}";
}

std::vector<std::string> vault_args(const TempDir& dir) {
  const auto path = dir.path() / "vault.json";
  std::ofstream(path) << R"([
    {"item": "it-1", "title": "Mail", "username": "ada@example.com", "password": "pa\"ss<w>", "site": "example.com:8443"},
    {"item": "it-2", "title": "", "username": "bob", "password": "second", "site": "example.com:8443"}])";
  return {"--vault", path.string()};
}

class AutofillFlowTest : public ShellTest {
 protected:
  void start_on(std::string_view address) {
    start({std::string(address)});
    tab_id_ = state().window.active_tab;
  }

  // The bridge of this run, on the agent's socket.
  void use_agent(const AgentPeer& agent, std::chrono::milliseconds limit = 20s) {
    LockwenSetup setup;
    setup.profile_dir = profile_dir();
    setup.transport.socket_path = agent.socket_path();
    setup.transport.busy_attempts = 3;
    setup.time_limits.suggest = limit;
    setup.time_limits.fill = limit;
    state().lockwen = std::make_shared<LockwenBridge>(std::move(setup));
  }

  void pair() {
    start_lockwen_pairing(state(), false, 0);
    ASSERT_TRUE(state().autofill.pairing_code);
    ASSERT_TRUE(run_until([&] { return !state().autofill.pairing_code; }));
    ASSERT_TRUE(std::holds_alternative<lockwen_status::Note>(state().autofill.lockwen_status));
  }

  bool run_until(const std::function<bool()>& done) {
    return wait_for_condition([&] {
      run_workers();
      return done();
    });
  }

  void send_shell(const std::string& body, std::string_view frame = kLogin) {
    tab_view(tab_id_).post_shell_message(body, std::string(frame));
    run();
  }

  std::vector<JsonValue> deliveries() {
    std::vector<JsonValue> found;
    for (const auto& [channel, data] : tab_view(tab_id_).deliveries)
      if (channel == "lkw") found.push_back(parse_json_strict(data).value());
    return found;
  }
  // The delivery that answers this message. Counted from before it is sent:
  // an answer made at once (no pairing, say) can arrive while it is handled.
  JsonValue reply_to(const std::string& body, std::string_view frame = kLogin) {
    const std::size_t before = deliveries().size();
    send_shell(body, frame);
    if (!run_until([&] { return deliveries().size() > before; })) {
      ADD_FAILURE() << "the page was sent nothing more";
      return JsonValue();
    }
    return deliveries().back();
  }

  // The view's document is now at `url`, as after a commit the shell did
  // not hear of.
  void view_shows(const std::string& url) {
    tab_view(tab_id_).current_url = url;
    tab_view(tab_id_).committed_url = url;
  }

  std::uint32_t tab_id_ = 0;
};

// A tab's sign-in origin follows what it shows now: a QEV page, a QEV app
// or an HTTPS-only stop has none, and an https page opened after any of them
// has its own, whatever conversation the tab still keeps for going back.
TEST_F(AutofillFlowTest, OnlyWhatTheTabShowsNowHasASignInOrigin) {
  start_on(kLogin);
  const auto origin_now = [&] {
    const auto found = get_tab_autofill_origin(state(), tab_id_);
    return found ? found->origin : std::string("(none)");
  };
  const auto open_login = [&] {
    navigate_tab_to(state(), tab_id_, std::string(kLogin), std::nullopt);
    commit(tab_id_, std::string(kLogin));
  };
  // A QEV lookup starting in the tab, as a typed qev:// address starts one.
  const auto start_lookup = [&] {
    return find_tab(state().window.tabs, tab_id_)->load_serial = ++state().nav_serial;
  };
  EXPECT_EQ(origin_now(), "https://example.com:8443");

  for (const bool found : {false, true}) {
    SCOPED_TRACE(found ? "a QEV page" : "the no-answer page");
    user_event::QevPage page;
    page.target = "shop.example";
    page.html = "<p>shop.example</p>";
    page.found = found;
    page.serial = start_lookup();
    page.tab = tab_id_;
    post(std::move(page));
    ASSERT_EQ(find_tab(state().window.tabs, tab_id_)->url, "qev://shop.example");
    EXPECT_EQ(origin_now(), "(none)");
    open_login();
    EXPECT_EQ(origin_now(), "https://example.com:8443");
  }

  // A QEV app is an https page of its own, yet not a sign-in page of the web.
  post(
      user_event::QevAppUrl{"app.example", "https://app.example/start", "", {}, {}, start_lookup(), tab_id_});
  ASSERT_EQ(tab_view(tab_id_).url(), "https://app.example/start");
  EXPECT_EQ(origin_now(), "(none)");
  open_login();
  EXPECT_EQ(origin_now(), "https://example.com:8443");

  // The stop page stands in front of the https page the view may still report.
  post(user_event::HttpsOnlyStop{"http://example.com:8443/login", tab_id_});
  view_shows(std::string(kLogin));
  EXPECT_EQ(origin_now(), "(none)");
  open_login();
  EXPECT_EQ(origin_now(), "https://example.com:8443");

  // The user's load of another site is under way: the engine names it, the
  // sign-in page stays on screen and keeps its own origin.
  navigate_tab_to(state(), tab_id_, "https://bank.example/login", std::nullopt);
  tab_view(tab_id_).committed_url = std::string(kLogin);
  ASSERT_EQ(tab_view(tab_id_).url(), "https://bank.example/login");
  EXPECT_EQ(origin_now(), "https://example.com:8443");
}

TEST_F(AutofillFlowTest, APickedSignInIsFilledAfterPairing) {
  TempDir vault;
  AgentPeer agent(vault_args(vault));
  ASSERT_TRUE(agent.started());
  start_on(kLogin);
  use_agent(agent);
  pair();

  const JsonValue list = reply_to(focus_message(3));
  ASSERT_EQ(list["reply"]["state"], "list") << list.dump();
  EXPECT_EQ(list["req"], 3);
  EXPECT_EQ(
      list["reply"]["rows"].dump(),
      R"([{"title":"Mail","username":"ada@example.com","code":false},{"title":"","username":"bob","code":false}])");
  const std::string token = list["reply"]["token"];

  const JsonValue fill = reply_to("lkw:{\"op\":\"fill\",\"req\":3,\"token\":\"" + token + "\",\"pick\":0}");
  EXPECT_EQ(fill["origin"], "https://example.com:8443");
  EXPECT_EQ(fill["values"].dump(), R"({"a":0,"p":1,"c":-1,"u":"ada@example.com","w":"pa\"ss<w>","k":null})");

  // The agent was asked for the page's own address, the item by its identifier.
  const auto log = agent.wait_for_log_lines(3);
  ASSERT_EQ(log.size(), 3u);
  const JsonValue asked =
      parse_json_strict(parse_json_strict(log[2]).value()["body"].get<std::string>()).value();
  EXPECT_EQ(asked["op"], "fill");
  EXPECT_EQ(asked["item"], "it-1");
  EXPECT_EQ(asked["origin"], kLogin);

  // The same pick again is refused without a word; the agent hears nothing.
  send_shell("lkw:{\"op\":\"fill\",\"req\":3,\"token\":\"" + token + "\",\"pick\":0}");
  EXPECT_EQ(reply_to(focus_message(4))["req"], 4);
  EXPECT_EQ(agent.log_lines().size(), 4u);
}

TEST_F(AutofillFlowTest, MessagesFromOutsideTheScriptOrTheTabsOriginAreIgnored) {
  TempDir vault;
  AgentPeer agent(vault_args(vault));
  ASSERT_TRUE(agent.started());
  start_on(kLogin);
  use_agent(agent);
  pair();
  const std::size_t asked_before = agent.log_lines().size();

  // The page's own scripts, a frame of another origin, a frame on another
  // port: none reaches the agent.
  tab_view(tab_id_).post_message(focus_message(1), std::string(kLogin));
  send_shell(focus_message(2), "https://evil.example/");
  send_shell(focus_message(3), "https://example.com/login");
  run();
  EXPECT_FALSE(find_tab(state().window.tabs, tab_id_)->autofill.pending);

  // The tab on plain http, even with a matching sender.
  view_shows("http://example.com:8443/login");
  send_shell(focus_message(4), "http://example.com:8443/login");
  EXPECT_FALSE(find_tab(state().window.tabs, tab_id_)->autofill.pending);

  // The proof that the channel works: the right sender gets an answer.
  view_shows(std::string(kLogin));
  EXPECT_EQ(reply_to(focus_message(5))["req"], 5);
  EXPECT_EQ(deliveries().size(), 1u);
  EXPECT_EQ(agent.log_lines().size(), asked_before + 1);
}

TEST_F(AutofillFlowTest, AnswersForAPageThatMovedOnAreDropped) {
  TempDir vault;
  AgentPeer agent(vault_args(vault));
  ASSERT_TRUE(agent.started());
  start_on(kLogin);
  use_agent(agent);
  pair();

  // A navigation between the focus and its answer drops the answer: the
  // agent is asked only once the tab has moved on.
  send_shell(focus_message(1));
  ASSERT_EQ(workers_.waiting(), 1u);
  commit(tab_id_, std::string(kLogin));
  run_workers();
  EXPECT_TRUE(deliveries().empty());

  const JsonValue second = reply_to(focus_message(2));
  ASSERT_EQ(second["req"], 2);
  ASSERT_EQ(second["reply"]["state"], "list");

  // Moving to another origin between the pick and the values: nothing is sent.
  send_shell("lkw:{\"op\":\"fill\",\"req\":2,\"token\":\"" + second["reply"]["token"].get<std::string>() +
             "\",\"pick\":0}");
  ASSERT_EQ(workers_.waiting(), 1u);
  view_shows("https://other.example/");
  run_workers();
  EXPECT_EQ(reply_to(focus_message(3), "https://other.example/")["req"], 3);

  // A navigation within the origin between the pick and the values: the new
  // document gets none, whatever request number it has reached.
  view_shows(std::string(kLogin));
  const JsonValue fourth = reply_to(focus_message(4));
  ASSERT_EQ(fourth["reply"]["state"], "list");
  send_shell("lkw:{\"op\":\"fill\",\"req\":4,\"token\":\"" + fourth["reply"]["token"].get<std::string>() +
             "\",\"pick\":0}");
  ASSERT_EQ(workers_.waiting(), 1u);
  commit(tab_id_, std::string(kLogin));
  run_workers();
  EXPECT_EQ(reply_to(focus_message(4))["reply"]["state"], "list");
  for (const JsonValue& d : deliveries()) EXPECT_FALSE(d.contains("values")) << d.dump();
  // The agent did hear every call: the answers were dropped by the browser.
  EXPECT_EQ(agent.wait_for_log_lines(8).size(), 8u);
}

TEST_F(AutofillFlowTest, TheAgentsStateShowsInThePage) {
  TempDir vault;
  start_on(kLogin);

  // Paired with an agent that is locked.
  {
    auto args = vault_args(vault);
    args.push_back("--locked");
    AgentPeer agent(args);
    ASSERT_TRUE(agent.started());
    use_agent(agent);
    pair();
    EXPECT_EQ(reply_to(focus_message(1))["reply"]["state"], "locked");
  }
  // Paired, but no agent at all.
  {
    TempDir nowhere;
    LockwenSetup setup;
    setup.profile_dir = profile_dir();
    setup.transport.socket_path = nowhere.path() / "missing.sock";
    state().lockwen = std::make_shared<LockwenBridge>(std::move(setup));
    const JsonValue note = reply_to(focus_message(2));
    EXPECT_EQ(note["reply"]["state"], "note");
    EXPECT_EQ(note["reply"]["text"], "Lockwen is not running");
  }
}

// A paired browser with a good agent, for trying faulty ones in its place.
class AgentFaultsTest : public AutofillFlowTest {
 protected:
  void SetUp() override {
    AutofillFlowTest::SetUp();
    ASSERT_TRUE(good_.started());
    start_on(kLogin);
    use_agent(good_);
    pair();
  }

  // With the faulty agent, listing stays quiet (when `lists` can be tried), a
  // fill says `said`, and the page keeps working with the good agent.
  void expect_fault_leaves_the_page_usable(const AgentPeer& agent, bool lists, std::string_view said) {
    if (lists) {
      use_agent(agent, 1s);
      EXPECT_EQ(reply_to(focus_message(++req_))["reply"]["state"], "none");
    }
    use_agent(good_);
    const JsonValue list = reply_to(focus_message(++req_));
    ASSERT_EQ(list["reply"]["state"], "list");
    use_agent(agent, 1s);
    const JsonValue note = reply_to("lkw:{\"op\":\"fill\",\"req\":" + std::to_string(req_) + ",\"token\":\"" +
                                    list["reply"]["token"].get<std::string>() + "\",\"pick\":0}");
    EXPECT_EQ(note["req"], req_);
    EXPECT_EQ(note["reply"]["state"], "note");
    const std::string text = note["reply"]["text"];
    EXPECT_TRUE(text.starts_with(said)) << text;
  }

  TempDir vault_;
  AgentPeer good_{vault_args(vault_)};
  std::uint32_t req_ = 0;
};

// An agent that hangs up, is too slow or stays busy: listing stays quiet, a
// fill says why, and the page keeps working.
TEST_F(AgentFaultsTest, AFaultyAgentLeavesThePageUsable) {
  const std::vector<std::vector<std::string>> faults{
      {"--mode", "hang-up"}, {"--mode", "slow", "--delay", "3"}, {"--mode", "busy"}};
  for (const auto& fault : faults) {
    SCOPED_TRACE(fault[1]);
    AgentPeer agent(fault);
    ASSERT_TRUE(agent.started());
    expect_fault_leaves_the_page_usable(agent, true, "Lockwen could not be reached: ");
  }
}

TEST_F(AgentFaultsTest, AnAgentOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the agent as another user";
  AgentPeer agent({"--as-uid", "65534"});
  ASSERT_TRUE(agent.started());
  // The agent as another user cannot write its log and ends after one connection: only the fill is tried.
  expect_fault_leaves_the_page_usable(
      agent, false, "Lockwen could not be reached: Lockwen's socket belongs to another user");
}

TEST_F(AutofillFlowTest, AConnectOfferStartsAPairingOrIsDeclinedForGood) {
  TempDir vault;
  AgentPeer agent(vault_args(vault));
  ASSERT_TRUE(agent.started());
  start_on(kLogin);
  use_agent(agent);

  const JsonValue offer = reply_to(focus_message(1));
  ASSERT_EQ(offer["reply"]["state"], "connect");
  const std::string token = offer["reply"]["token"];

  // A forged token does nothing; the right one opens the settings with the code.
  const std::size_t tabs_before = state().window.tabs.size();
  send_shell("lkw:{\"op\":\"connect\",\"token\":\"" + std::string(32, '0') + "\"}");
  EXPECT_FALSE(state().autofill.pairing_code);
  send_shell("lkw:{\"op\":\"connect\",\"token\":\"" + token + "\"}");
  ASSERT_EQ(state().window.tabs.size(), tabs_before + 1);
  EXPECT_EQ(state().window.tabs.back().url, "about:settings");
  // The pairing ends, and the asking tab comes back with a word.
  ASSERT_TRUE(run_until([&] { return !state().autofill.pairing_code; }));
  EXPECT_EQ(state().window.active_tab, tab_id_);
  EXPECT_NE(render_shell_passwords_settings(state()).find("Lockwen is connected"), std::string::npos);

  EXPECT_EQ(reply_to(focus_message(2))["reply"]["state"], "list");

  // Disconnected, the person says "Not now": no more offers.
  disconnect_lockwen(state());
  EXPECT_NE(render_shell_passwords_settings(state()).find("Connect Lockwen"), std::string::npos);
  const JsonValue again = reply_to(focus_message(3));
  ASSERT_EQ(again["reply"]["state"], "connect");
  send_shell("lkw:{\"op\":\"dismiss\",\"token\":\"" + again["reply"]["token"].get<std::string>() + "\"}");
  EXPECT_TRUE(state().autofill.connect_declined);
  EXPECT_EQ(reply_to(focus_message(4))["reply"]["state"], "none");
}

TEST_F(AutofillFlowTest, AFailedPairingIsSaidOnTheSettingsPage) {
  AgentPeer agent({"--expect-code", "never"});
  ASSERT_TRUE(agent.started());
  start_on(kLogin);
  use_agent(agent);
  start_lockwen_pairing(state(), false, 0);
  const std::string code = *state().autofill.pairing_code;
  // A second click while it runs starts nothing new.
  start_lockwen_pairing(state(), false, 0);
  EXPECT_EQ(*state().autofill.pairing_code, code);
  EXPECT_NE(render_shell_passwords_settings(state()).find(code), std::string::npos);
  ASSERT_TRUE(run_until([&] { return !state().autofill.pairing_code; }));
  const auto lines = agent.log_lines();
  ASSERT_EQ(lines.size(), 1u);
  // The person compares the code on the page with the agent's: they are one.
  const auto entry = parse_json_strict(lines.front());
  ASSERT_TRUE(entry && entry->contains("body")) << lines.front();
  const auto asked = parse_json_strict((*entry)["body"].get<std::string>());
  ASSERT_TRUE(asked) << lines.front();
  EXPECT_EQ((*asked)["op"], "pair");
  EXPECT_EQ((*asked)["code"], code);
  EXPECT_NE(render_shell_passwords_settings(state()).find("<b>The code was not confirmed.</b>"),
            std::string::npos)
      << render_shell_passwords_settings(state());
}

}  // namespace
}  // namespace velmorin
