// The bridge against the project's own agent on a Unix socket: pairing,
// suggestions, fill, refusals, and an agent that misbehaves.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "agent_peer.h"
#include "base/encoding.h"
#include "base/files.h"
#include "base/json.h"
#include "passwords/agent_call.h"
#include "passwords/lockwen_pairing.h"
#include "passwords/lockwen_sign_ins.h"

namespace velmorin {
namespace {

using namespace std::chrono_literals;

const std::string kIdentity(64, 'a');

// A credential store in memory that can be told to refuse writes.
class MemoryKeyStore : public KeyStore {
 public:
  Result<SecretString> read_secret(std::string_view name) override {
    auto found = entries.find(std::string(name));
    if (found == entries.end()) return fail("no such credential");
    return SecretString(found->second);
  }
  Status write_secret(std::string_view name, std::string_view secret) override {
    if (refuse_writes) return fail("the store refused");
    entries[std::string(name)] = std::string(secret);
    return ok();
  }
  Status delete_secret(std::string_view name) override {
    entries.erase(std::string(name));
    return ok();
  }
  std::map<std::string, std::string> entries;
  bool refuse_writes = false;
};

std::string write_vault(const std::filesystem::path& folder) {
  auto path = folder / "vault.json";
  std::ofstream(path) << R"([
    {"item": "it-1", "title": "Example", "username": "ada@example.com", "password": "pa\"ss\\word", "code": "123456", "site": "example.com:8443"},
    {"item": "it-2", "title": "Second", "username": "ada2", "password": "second-pw", "site": "example.com:8443"},
    {"item": "it-3", "title": "Elsewhere", "username": "bob", "password": "x", "site": "other.test"}
  ])";
  return path.string();
}

JsonValue body_of(const std::string& log_line) {
  auto entry = parse_json_strict(log_line).value();
  return parse_json_strict(entry["body"].get<std::string>()).value();
}

class AgentEndToEnd : public ::testing::Test {
 protected:
  LockwenSetup setup_for(const AgentPeer& agent, std::shared_ptr<KeyStore> store = nullptr) {
    return setup_for(agent.socket_path(), std::move(store));
  }
  LockwenSetup setup_for(const std::filesystem::path& socket, std::shared_ptr<KeyStore> store = nullptr) {
    LockwenSetup setup;
    setup.profile_dir = profile_.path() / "Velmorin";
    setup.key_store = std::move(store);
    setup.transport.socket_path = socket;
    setup.transport.busy_pause = 20ms;
    // Generous: the machine may be busy; the test of the limit itself sets a short one.
    setup.time_limits = {30s, 30s, 30s};
    return setup;
  }

  std::filesystem::path pairing_file() const { return profile_.path() / "Velmorin" / "lockwen.json"; }

  TempDir profile_;
};

template <class T>
std::string error_text(const LockwenResult<T>& result) {
  return result ? std::string("(success)") : describe_lockwen_error(result.error());
}

TEST_F(AgentEndToEnd, PairsThenSuggestsAndFills) {
  std::vector<std::string> args{"--vault", "", "--identity", kIdentity, "--expect-code", "123 456"};
  TempDir vault_dir;
  args[1] = write_vault(vault_dir.path());
  AgentPeer agent(args);
  ASSERT_TRUE(agent.started());
  LockwenBridge bridge(setup_for(agent));

  EXPECT_FALSE(lockwen_paired_key_prefix(bridge));
  auto paired = lockwen_pair(bridge, "123 456");
  ASSERT_TRUE(paired) << error_text(paired);
  EXPECT_TRUE(*paired) << "without a credential store the record goes to the file";
  EXPECT_EQ(lockwen_paired_key_prefix(bridge), kIdentity.substr(0, 12));

  struct stat st {};
  ASSERT_EQ(::stat(pairing_file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto stored = parse_json_strict(read_file(pairing_file()).value()).value();
  EXPECT_EQ(stored["identity"], kIdentity);
  EXPECT_EQ(stored["seed"].get<std::string>().size(), 64u);

  std::string address = "https://user:pw@Example.com:8443/login?next=%2F#top";
  auto list = lockwen_suggest(bridge, address);
  ASSERT_TRUE(list) << error_text(list);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0], (Suggestion{"it-1", "Example", "ada@example.com", true}));
  EXPECT_EQ((*list)[1], (Suggestion{"it-2", "Second", "ada2", false}));

  auto filled = lockwen_fill(bridge, "it-1", address);
  ASSERT_TRUE(filled) << error_text(filled);
  EXPECT_EQ(filled->username, "ada@example.com");
  EXPECT_EQ(filled->password, "pa\"ss\\word");
  ASSERT_TRUE(filled->code);
  EXPECT_EQ(*filled->code, "123456");

  auto without_code = lockwen_fill(bridge, "it-2", address);
  ASSERT_TRUE(without_code) << error_text(without_code);
  EXPECT_FALSE(without_code->code);

  // What went over the socket: signed bodies, the whole address as origin,
  // only host and port in the sentence, and a fresh nonce each time.
  auto log = agent.log_lines();
  ASSERT_EQ(log.size(), 4u);
  std::set<std::string> nonces;
  for (const auto& line : log) {
    EXPECT_TRUE(parse_json_strict(line).value()["sig_ok"].get<bool>());
    nonces.insert(body_of(line)["ctx"]["nonce"].get<std::string>());
  }
  EXPECT_EQ(nonces.size(), 4u);
  auto pair_body = body_of(log[0]);
  EXPECT_EQ(pair_body["name"], "Velmorin");
  EXPECT_EQ(pair_body["kind"], "browser");
  EXPECT_EQ(pair_body["ctx"]["why"], "connect Velmorin so it can fill sign-ins");
  auto suggest_body = body_of(log[1]);
  EXPECT_EQ(suggest_body["origin"], address);
  EXPECT_EQ(suggest_body["ctx"]["why"], "list the sign-ins for Example.com:8443");
  EXPECT_EQ(body_of(log[2])["ctx"]["why"], "fill the sign-in the person picked on Example.com:8443");
}

TEST_F(AgentEndToEnd, NoAgentMeansNotRunning) {
  LockwenBridge bridge(setup_for(profile_.path() / "nobody-listens.sock"));
  auto paired = lockwen_pair(bridge, "111 111");
  ASSERT_FALSE(paired);
  EXPECT_EQ(describe_lockwen_error(paired.error()), "Lockwen is not running. Start it, then try again.");
  EXPECT_FALSE(std::filesystem::exists(pairing_file()));
}

TEST_F(AgentEndToEnd, CredentialStoreTakesTheRecordAndTheFileGoes) {
  AgentPeer agent({"--identity", kIdentity});
  ASSERT_TRUE(agent.started());
  auto store = std::make_shared<MemoryKeyStore>();
  LockwenBridge bridge(setup_for(agent, store));
  ASSERT_TRUE(create_dirs(profile_.path() / "Velmorin"));
  ASSERT_TRUE(write_file_atomically(pairing_file(), "{}", 0600));

  auto paired = lockwen_pair(bridge, "222 222");
  ASSERT_TRUE(paired) << error_text(paired);
  EXPECT_FALSE(*paired);
  EXPECT_FALSE(std::filesystem::exists(pairing_file()));
  ASSERT_TRUE(store->entries.contains("lockwen-browser-key"));

  // A store that refuses the record: the file takes it.
  store->refuse_writes = true;
  paired = lockwen_pair(bridge, "222 222");
  ASSERT_TRUE(paired) << error_text(paired);
  EXPECT_TRUE(*paired);
  EXPECT_TRUE(std::filesystem::exists(pairing_file()));
}

TEST_F(AgentEndToEnd, RepairingKeepsTheKeyAndForgettingDrawsANewOne) {
  AgentPeer agent({"--identity", kIdentity, "--identity-upper"});
  ASSERT_TRUE(agent.started());
  LockwenBridge bridge(setup_for(agent));
  auto seed_now = [&] {
    return parse_json_strict(read_file(pairing_file()).value()).value()["seed"].get<std::string>();
  };

  ASSERT_TRUE(lockwen_pair(bridge, "333 333"));
  // An identity answered in capitals is pinned in lower case, and passes the pin again.
  EXPECT_EQ(parse_json_strict(read_file(pairing_file()).value()).value()["identity"], kIdentity);
  std::string first_seed = seed_now();
  ASSERT_TRUE(lockwen_pair(bridge, "333 333"));
  EXPECT_EQ(seed_now(), first_seed);

  forget_lockwen_pairing(bridge);
  EXPECT_FALSE(std::filesystem::exists(pairing_file()));
  EXPECT_FALSE(lockwen_paired_key_prefix(bridge));
  auto list = lockwen_suggest(bridge, "https://example.com/");
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error(), LockwenError(lockwen_error::NotPaired{}));

  ASSERT_TRUE(lockwen_pair(bridge, "333 333"));
  EXPECT_NE(seed_now(), first_seed);
}

TEST_F(AgentEndToEnd, AnotherIdentityIsRefusedAndChangesNothing) {
  std::string stored_text;
  {
    AgentPeer agent({"--identity", kIdentity});
    ASSERT_TRUE(agent.started());
    LockwenBridge bridge(setup_for(agent));
    ASSERT_TRUE(lockwen_pair(bridge, "444 444"));
    stored_text = read_file(pairing_file()).value();
  }
  AgentPeer impostor({"--identity", std::string(64, 'b')});
  ASSERT_TRUE(impostor.started());
  LockwenBridge bridge(setup_for(impostor));
  auto paired = lockwen_pair(bridge, "444 444");
  ASSERT_FALSE(paired);
  EXPECT_EQ(
      describe_lockwen_error(paired.error()),
      "A different Lockwen answered than the one Velmorin paired with. Disconnect Lockwen in Settings first "
      "if that is expected.");
  EXPECT_EQ(read_file(pairing_file()).value(), stored_text);
  EXPECT_EQ(lockwen_paired_key_prefix(bridge), kIdentity.substr(0, 12));
}

TEST_F(AgentEndToEnd, PairRepliesWithoutAUsableIdentity) {
  auto reply_file = profile_.path() / "pair-reply.json";
  AgentPeer agent({"--pair-reply-file", reply_file.string()});
  ASSERT_TRUE(agent.started());
  LockwenBridge bridge(setup_for(agent));
  const std::string no_identity = "Lockwen could not be reached: Lockwen's answer had no identity key";
  struct Case {
    std::string reply;
    std::string expected;
  } cases[] = {
      {R"({"ok":true})", no_identity},
      {R"({"ok":true,"data":null})", no_identity},
      {R"({"ok":true,"data":{"identity":5}})", no_identity},
      {R"({"ok":true,"data":{"identity":")" + std::string(63, 'a') + R"("}})", no_identity},
      {R"({"ok":true,"data":{"identity":")" + std::string(63, 'a') + R"(g"}})", no_identity},
      {R"({"ok":true,"data":{"key":")" + kIdentity + R"("}})", no_identity},
      {R"({"ok":"yes"})", "Lockwen could not be reached: an unreadable answer"},
      {R"({"ok":false,"text":"This client is not paired yet"})",
       "Velmorin is not paired with Lockwen. Connect it in Settings."},
      // Pairing has no locked test: the agent's text is shown.
      {R"({"ok":false,"text":"Declined.","data":{"locked":true}})", "Declined."},
  };
  for (const auto& c : cases) {
    std::ofstream(reply_file, std::ios::trunc) << c.reply;
    EXPECT_EQ(error_text(lockwen_pair(bridge, "000 000")), c.expected) << c.reply;
  }
  EXPECT_FALSE(std::filesystem::exists(pairing_file()));
  EXPECT_FALSE(lockwen_paired_key_prefix(bridge));
}

TEST_F(AgentEndToEnd, RefusalsOfAPairedBrowser) {
  // Paired with the agent, then the agent forgets us, knows us as something
  // else, or is locked.
  std::filesystem::path state;
  LockwenSetup setup;
  {
    AgentPeer agent;
    ASSERT_TRUE(agent.started());
    setup = setup_for(agent);
    LockwenBridge bridge(setup);
    ASSERT_TRUE(lockwen_pair(bridge, "555 555"));
  }
  auto seed = parse_json_strict(read_file(pairing_file()).value()).value()["seed"].get<std::string>();
  std::string client = hex_lower(browser_key_from_seed_hex(seed)->public_key());

  struct Case {
    std::string state_json;
    std::vector<std::string> args;
    LockwenError expected;
  };
  std::vector<Case> cases{
      {R"({"clients": {}})", {}, lockwen_error::NotPaired{}},
      {R"({"clients": {")" + client + R"(": "cli"}})", {}, lockwen_error::NotBrowser{}},
      {R"({"clients": {")" + client + R"(": "browser"}})", {"--locked"}, lockwen_error::Locked{}},
  };
  for (const auto& c : cases) {
    TempDir state_dir;
    auto state_file = state_dir.path() / "state.json";
    std::ofstream(state_file) << c.state_json;
    auto args = c.args;
    args.insert(args.end(), {"--state", state_file.string()});
    AgentPeer agent(args);
    ASSERT_TRUE(agent.started());
    setup.transport.socket_path = agent.socket_path();
    LockwenBridge bridge(setup);
    auto list = lockwen_suggest(bridge, "https://example.com/");
    ASSERT_FALSE(list);
    EXPECT_EQ(list.error(), c.expected) << c.state_json;
    auto filled = lockwen_fill(bridge, "it-1", "https://example.com/");
    ASSERT_FALSE(filled);
    EXPECT_EQ(filled.error(), c.expected) << c.state_json;
  }
}

TEST_F(AgentEndToEnd, NotPairedMakesNoCall) {
  AgentPeer agent;
  ASSERT_TRUE(agent.started());
  LockwenBridge bridge(setup_for(agent));
  EXPECT_EQ(lockwen_suggest(bridge, "https://example.com/").error(),
            LockwenError(lockwen_error::NotPaired{}));
  EXPECT_EQ(lockwen_fill(bridge, "x", "https://example.com/").error(),
            LockwenError(lockwen_error::NotPaired{}));
  EXPECT_TRUE(agent.log_lines().empty());
}

// A paired bridge whose agent answers suggest and fill with the text the test sets.
class RawReplies : public AgentEndToEnd {
 protected:
  void SetUp() override {
    agent_ = std::make_unique<AgentPeer>(std::vector<std::string>{"--raw-reply-file", reply_file().string()});
    ASSERT_TRUE(agent_->started());
    bridge_ = std::make_unique<LockwenBridge>(setup_for(agent_->socket_path()));
    ASSERT_TRUE(lockwen_pair(*bridge_, "666 666"));
  }
  std::filesystem::path reply_file() const { return profile_.path() / "reply.json"; }

  template <class Call>
  auto with_reply(const std::string& reply, Call call) {
    std::ofstream(reply_file(), std::ios::trunc) << reply;
    return call(*bridge_);
  }

  std::unique_ptr<AgentPeer> agent_;
  std::unique_ptr<LockwenBridge> bridge_;
};

TEST_F(RawReplies, SuggestionListsAreCleanedAndCut) {
  std::string items;
  for (int i = 0; i < 12; ++i) {
    if (!items.empty()) items += ",";
    std::string item = (i == 1 || i == 4) ? "" : "id" + std::to_string(i);
    items += R"({"item":")" + item + R"(","title":"t)" + std::to_string(i) + R"("})";
  }
  auto list = with_reply(R"({"ok":true,"data":[)" + items + "]}",
                         [](LockwenBridge& b) { return lockwen_suggest(b, "https://example.com/"); });
  ASSERT_TRUE(list) << error_text(list);
  std::vector<std::string> ids;
  for (const auto& s : *list) ids.push_back(s.item);
  EXPECT_EQ(ids, (std::vector<std::string>{"id0", "id2", "id3", "id5", "id6", "id7", "id8", "id9"}));

  struct Case {
    std::string reply;
    std::string expected;  // "" for success with an empty list
  };
  std::vector<Case> cases{
      {R"({"ok":true})", ""},
      {R"({"ok":true,"data":null})", ""},
      {R"({"ok":true,"data":[{"title":"no item"}]})", "Lockwen could not be reached: an unreadable list"},
      {R"({"ok":true,"data":[{"item":"a","code":"yes"}]})",
       "Lockwen could not be reached: an unreadable list"},
      {R"({"ok":true,"data":{"item":"a"}})", "Lockwen could not be reached: an unreadable list"},
      {R"({"ok":true,"ok":true})", "Lockwen could not be reached: an unreadable answer"},
      {R"({"ok":false,"text":"Nope","data":{"locked":"true"}})", "Nope"},
      {R"({"ok":false,"text":"x","data":{"locked":true}})", "Lockwen is locked. Unlock it to fill."},
  };
  for (const auto& c : cases) {
    auto result =
        with_reply(c.reply, [](LockwenBridge& b) { return lockwen_suggest(b, "https://example.com/"); });
    if (c.expected.empty()) {
      ASSERT_TRUE(result) << c.reply << ": " << error_text(result);
      EXPECT_TRUE(result->empty());
    } else {
      EXPECT_EQ(error_text(result), c.expected) << c.reply;
    }
  }
}

TEST_F(RawReplies, FillRepliesBecomeSignInsOrErrors) {
  auto fill = [](LockwenBridge& b) { return lockwen_fill(b, "it", "https://example.com/"); };
  auto empty = with_reply(R"({"ok":true,"data":null})", fill);
  ASSERT_TRUE(empty) << error_text(empty);
  EXPECT_TRUE(empty->username.empty());
  EXPECT_TRUE(empty->password.empty());
  EXPECT_FALSE(empty->code);

  auto blank_code = with_reply(R"({"ok":true,"data":{"username":"u","password":"p","code":""}})", fill);
  ASSERT_TRUE(blank_code) << error_text(blank_code);
  EXPECT_EQ(blank_code->username, "u");
  EXPECT_FALSE(blank_code->code);

  EXPECT_EQ(error_text(with_reply(R"({"ok":false,"text":"whatever","data":{"locked":true}})", fill)),
            "Lockwen is locked. Unlock it to fill.");
  EXPECT_EQ(
      error_text(with_reply(R"({"ok":false,"text":"Only a browser paired","data":{"locked":false}})", fill)),
      "Lockwen knows Velmorin, but not as a browser. Remove Velmorin in Lockwen, then connect again.");
  EXPECT_EQ(error_text(with_reply(R"({"ok":true,"data":{"password":7}})", fill)),
            "Lockwen could not be reached: an unreadable answer");
}

// The agent breaks the protocol in one way per case, after a good pairing.
class FaultyAgent : public AgentEndToEnd {
 protected:
  // `call_time` receives how long the suggestion call itself took.
  LockwenResult<std::vector<Suggestion>> suggest_from(std::vector<std::string> args,
                                                      std::chrono::milliseconds time_limit = 30s,
                                                      std::chrono::nanoseconds* call_time = nullptr) {
    LockwenSetup setup;
    {
      AgentPeer agent;
      EXPECT_TRUE(agent.started());
      setup = setup_for(agent);
      LockwenBridge bridge(setup);
      EXPECT_TRUE(lockwen_pair(bridge, "777 777"));
      std::filesystem::copy_file(agent.state_path(), state_copy_.path() / "state.json");
    }
    args.insert(args.end(), {"--state", (state_copy_.path() / "state.json").string()});
    AgentPeer agent(args);
    EXPECT_TRUE(agent.started());
    setup.transport.socket_path = agent.socket_path();
    setup.time_limits.suggest = time_limit;
    LockwenBridge bridge(setup);
    auto started = std::chrono::steady_clock::now();
    auto result = lockwen_suggest(bridge, "https://example.com/");
    if (call_time) *call_time = std::chrono::steady_clock::now() - started;
    return result;
  }
  TempDir state_copy_;
};

TEST_F(FaultyAgent, ClosesEarly) {
  EXPECT_EQ(error_text(suggest_from({"--mode", "close-early"})),
            "Lockwen could not be reached: Lockwen closed the connection");
}

TEST_F(FaultyAgent, ShortFrame) {
  EXPECT_EQ(error_text(suggest_from({"--mode", "short-frame"})),
            "Lockwen could not be reached: Lockwen closed the connection");
}

TEST_F(FaultyAgent, OversizedLength) {
  EXPECT_EQ(error_text(suggest_from({"--mode", "oversized"})),
            "Lockwen could not be reached: frame too large");
}

TEST_F(FaultyAgent, LargestFrameIsRead) {
  auto list = suggest_from({"--mode", "max-frame"});
  ASSERT_TRUE(list) << error_text(list);
  EXPECT_TRUE(list->empty());
}

TEST_F(FaultyAgent, EmptyReplyIsUnreadable) {
  EXPECT_EQ(error_text(suggest_from({"--mode", "empty-reply"})),
            "Lockwen could not be reached: an unreadable answer");
}

TEST_F(FaultyAgent, SlowReplyHitsTheTimeLimit) {
  std::chrono::nanoseconds took{};
  EXPECT_EQ(error_text(suggest_from({"--mode", "slow", "--delay", "60"}, 500ms, &took)),
            "Lockwen could not be reached: Lockwen did not answer in time");
  EXPECT_GE(took, 500ms);
  EXPECT_LT(took, 30s);  // far from the agent's minute
}

TEST_F(AgentEndToEnd, BusySocketIsRetriedThenGivenUp) {
  AgentPeer agent({"--mode", "busy"});
  ASSERT_TRUE(agent.started());
  LockwenSetup setup = setup_for(agent);
  setup.transport.busy_attempts = 5;
  LockwenBridge bridge(setup);
  auto started = std::chrono::steady_clock::now();
  auto paired = lockwen_pair(bridge, "888 888");
  EXPECT_EQ(error_text(paired), "Lockwen could not be reached: Lockwen's socket stayed busy");
  EXPECT_GE(std::chrono::steady_clock::now() - started, 5 * 20ms);
}

TEST_F(AgentEndToEnd, BusySocketRetriesStopAtTheCallersDeadline) {
  AgentPeer agent({"--mode", "busy"});
  ASSERT_TRUE(agent.started());
  // Pauses longer than the whole time limit: only the deadline can end the wait early.
  LockwenTransport transport{agent.socket_path(), 30, 2s};
  BrowserKey key = BrowserKey::generate();
  auto started = std::chrono::steady_clock::now();
  auto reply = call_lockwen_agent(key, lockwen_op::Suggest{"https://a.test/", new_lockwen_ctx("list")},
                                  transport, 300ms);
  auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(reply);
  EXPECT_EQ(describe_lockwen_error(reply.error()),
            "Lockwen could not be reached: Lockwen did not answer in time");
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, 1500ms);
}

TEST_F(AgentEndToEnd, BusySocketThatFreesUpIsServed) {
  AgentPeer agent({"--mode", "busy", "--busy-ms", "200"});
  ASSERT_TRUE(agent.started());
  LockwenSetup setup = setup_for(agent);
  setup.transport.busy_attempts = 1000;  // up to 20 s: the agent may start slowly
  LockwenBridge bridge(setup);
  auto paired = lockwen_pair(bridge, "999 999");
  EXPECT_TRUE(paired) << error_text(paired);
}

TEST_F(AgentEndToEnd, RequestFrameLimitIsTestedBeforeSending) {
  AgentPeer agent;
  ASSERT_TRUE(agent.started());
  LockwenTransport transport{agent.socket_path()};
  BrowserKey key = BrowserKey::generate();
  auto request_of_size = [&](std::size_t envelope_size) {
    lockwen_op::Suggest suggest{"", new_lockwen_ctx("list")};
    std::size_t base = write_lockwen_envelope(key, write_lockwen_body(suggest).view()).size();
    suggest.origin.assign(envelope_size - base, 'a');
    EXPECT_EQ(write_lockwen_envelope(key, write_lockwen_body(suggest).view()).size(), envelope_size);
    return LockwenRequest(suggest);
  };

  auto at_limit = call_lockwen_agent(key, request_of_size(kLockwenMaxFrame), transport, 30s);
  ASSERT_TRUE(at_limit) << describe_lockwen_error(at_limit.error());
  auto log = agent.log_lines();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(parse_json_strict(log[0]).value()["envelope_size"], kLockwenMaxFrame);

  auto over = call_lockwen_agent(key, request_of_size(kLockwenMaxFrame + 1), transport, 30s);
  ASSERT_FALSE(over);
  EXPECT_EQ(describe_lockwen_error(over.error()), "Lockwen could not be reached: frame too large");
  log = agent.wait_for_log_lines(2);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(parse_json_strict(log[1]).value()["event"], "no frame");
}

TEST_F(AgentEndToEnd, WritingToAClosedSocketIsAnErrorNotASignal) {
  // The agent hangs up at once; a request larger than the socket's buffer
  // then meets a closed peer while it is being written.
  AgentPeer agent({"--mode", "hang-up"});
  ASSERT_TRUE(agent.started());
  BrowserKey key = BrowserKey::generate();
  lockwen_op::Suggest big{std::string(900'000, 'a'), new_lockwen_ctx("list")};
  auto result = call_lockwen_agent(key, big, LockwenTransport{agent.socket_path()}, 30s);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), LockwenError(lockwen_error::Unreachable{std::strerror(EPIPE)}));
}

TEST_F(AgentEndToEnd, CallsRunSideBySide) {
  TempDir vault_dir;
  AgentPeer agent({"--vault", write_vault(vault_dir.path())});
  ASSERT_TRUE(agent.started());
  auto bridge = std::make_shared<LockwenBridge>(setup_for(agent));
  ASSERT_TRUE(lockwen_pair(*bridge, "123 123"));
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int i = 0; i < 6; ++i)
    threads.emplace_back([&] {
      auto list = lockwen_suggest(*bridge, "https://other.test/");
      if (list && list->size() == 1) ++good;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(good.load(), 6);
}

TEST_F(AgentEndToEnd, SocketOfAnotherUserIsNotTrusted) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the agent as another user";
  AgentPeer agent({"--as-uid", "65534"});
  ASSERT_TRUE(agent.started());
  LockwenBridge bridge(setup_for(agent));
  auto paired = lockwen_pair(bridge, "123 321");
  EXPECT_EQ(error_text(paired), "Lockwen could not be reached: Lockwen's socket belongs to another user");
  EXPECT_TRUE(agent.log_lines().empty());
}

}  // namespace
}  // namespace velmorin
