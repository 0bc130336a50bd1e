// The single-instance hand-off: the request a later start sends, what the
// instance accepts from it, instance.json, and the listener against local
// clients that stall, trickle, guess the token or flood it.

#include "shell/session/instance_handoff.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "base/files.h"
#include "shell/session/instance_file.h"
#include "test_support/temp_dir.h"

namespace velmorin {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// It has the form of a real token, 32 hex digits, and is distinct enough that a search for it in
// sent text shows whether it leaked.
const std::string kToken = "00112233445566778899aabbccddeeff";

// A raw local client: connects and sends what it is given, nothing more.
class RawClient {
 public:
  explicit RawClient(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed connection leaves fd_ at -1, which connected() reports and the destructor skips.
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  // The descriptor stays open for the object's whole life, so the other end sees this client leave
  // only when it goes out of scope.
  ~RawClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool connected() const { return fd_ >= 0; }
  bool send(std::string_view bytes) {
    // With MSG_NOSIGNAL a write to a closed connection returns an error instead of ending the test
    // process with SIGPIPE. A partial write counts as failure.
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  // Everything the other end writes until it closes.
  std::string read_to_end() {
    std::string all;
    char buffer[256];
    // The loop stops at 0, when the other end has closed, and at -1 on an error. It has no time
    // limit of its own, so it relies on the listener to close.
    for (ssize_t got; (got = ::recv(fd_, buffer, sizeof buffer, 0)) > 0;)
      all.append(buffer, std::size_t(got));
    return all;
  }

 private:
  int fd_ = -1;
};

// An unset delivered means the callback was not called, which differs from a call with an empty
// list.
struct Served {
  bool connection = false;
  std::optional<std::vector<std::string>> delivered;
  Clock::duration took{};
};

// Serves one connection on a thread of its own, as the listener thread does.
std::future<Served> serve_in_background(LoopbackListener& listener, std::string token = kToken) {
  // The async policy matters: a deferred task would start only at get(), while the test's client
  // waits for an answer on the same thread. The listener is held by reference and must outlive the
  // future; the token is copied.
  return std::async(std::launch::async, [&listener, token] {
    Served served;
    // The clock starts before a client has connected, so took also covers the wait for the
    // connection.
    const auto began = Clock::now();
    served.connection = serve_one_handoff(
        listener, token,
        [&](std::vector<std::string> addresses) {
          served.delivered = std::move(addresses);
          return true;
        },
        milliseconds(10000));
    served.took = Clock::now() - began;
    return served;
  });
}

LoopbackListener open_listener() {
  // Port 0 lets the system choose a free port, so tests do not collide. The limits are the
  // hand-off's own, which the timing tests depend on.
  auto listener = LoopbackListener::open(0, handoff_listener_limits());
  // It throws because a gtest ASSERT cannot be used in a function that returns a value.
  if (!listener) throw std::runtime_error(listener.error().display());
  return std::move(*listener);
}

TEST(HandoffRequest, CarriesTheFirstSixteenTrimmedAddressesOnLinesOfTheirOwn) {
  std::vector<std::string> addresses;
  // Seventeen addresses are one more than a request carries.
  for (int i = 0; i < 17; ++i) addresses.push_back("https://a.example/" + std::to_string(i));
  addresses[0] = " \u00a0https://a.example/0\t";
  addresses[1] = "https://a.example/1\nOK";  // a line break would add lines
  std::string expected = "https://a.example/0\n";
  // The sixteen are counted before bad ones are dropped. Address 1 is left out for its line break
  // and address 16 does not take its place, so fifteen lines remain: 0 and 2 to 15.
  for (int i = 2; i < 16; ++i) expected += "https://a.example/" + std::to_string(i) + "\n";
  EXPECT_EQ(build_handoff_addresses(addresses), expected + "\n");
  // With no addresses the request is just the blank line that ends it.
  EXPECT_EQ(build_handoff_addresses({}), "\n");
}

TEST(HandoffRequest, TheInstanceAcceptsOnlyAddressesItOpens) {
  // The prefix is 18 bytes long, so 4079 letters bring the line to 4097. Such a line is skipped,
  // and the address after it is still accepted.
  const std::string long_line = "https://a.example/" + std::string(4097 - 18, 'x');
  std::string seventeen;
  for (int i = 0; i < 17; ++i) seventeen += "http://h/" + std::to_string(i) + "\n";
  std::vector<std::string> sixteen;
  for (int i = 0; i < 16; ++i) sixteen.push_back("http://h/" + std::to_string(i));
  struct Case {
    std::string lines;
    // No value means the whole request is refused, while an empty list means it was read and held
    // nothing to open.
    std::optional<std::vector<std::string>> accepted;
  };
  const Case cases[] = {
      {"https://a.example/\nqev://b.example\n\n",
       std::vector<std::string>{"https://a.example/", "qev://b.example"}},
      {"\n", std::vector<std::string>{}},
      {"", std::vector<std::string>{}},  // the end of the stream ends the request too
      {" HTTPS://A.EXAMPLE/\r\n\r\n", std::vector<std::string>{"HTTPS://A.EXAMPLE/"}},
      {long_line + "\nhttps://after.example/\n\n", std::vector<std::string>{"https://after.example/"}},
      {"http:/\nfile:///tmp/x\nvelmorin://pair?c=1\njavascript:alert(1)\ndata:text/html,x\nftp://h/\n\n",
       std::vector<std::string>{"file:///tmp/x", "velmorin://pair?c=1"}},
      {seventeen + "\n", sixteen},
      // Control characters inside an address: not an address.
      {"https://a.example/\x01x\nhttps://b\x7f.example/\nhttps://c.ex\rample/\n\n",
       std::vector<std::string>{}},
      {"https://a.example/\n\nhttps://after-the-end.example/\n",
       std::vector<std::string>{"https://a.example/"}},
      {"https://a.example/\xff\n\n", std::nullopt},  // not UTF-8: nothing at all
  };
  // The message shows 80 characters at most, so the 4097-byte case does not fill the log.
  for (const Case& c : cases) EXPECT_EQ(read_handoff_addresses(c.lines), c.accepted) << c.lines.substr(0, 80);
}

// Each side shows it holds the token without sending it: the instance's proof
// covers the start's fresh nonce, the start's proof the instance's, and
// neither proof passes for the other side or for another token or nonce.
TEST(HandoffProof, EachSideProvesTheTokenOverTheOthersNonce) {
  const std::string start_nonce = make_instance_token();
  const std::string instance_nonce = make_instance_token();
  // Equal nonces would make the checks below unable to tell one side's nonce from the other's.
  ASSERT_NE(start_nonce, instance_nonce);

  const std::string greeting = build_handoff_greeting(start_nonce);
  EXPECT_EQ(greeting.find(kToken), std::string::npos);
  // The last character is the line's end, which a line reader would already have removed.
  EXPECT_EQ(read_handoff_greeting(greeting.substr(0, greeting.size() - 1)), start_nonce);
  EXPECT_EQ(read_handoff_greeting("  VELMORIN2 " + start_nonce + " \r"), start_nonce);
  // These vary one thing at a time: the version, the letter case, 31 or 33 digits instead of 32,
  // digits that are not hex, no nonce, and the old form carrying the token itself.
  for (const std::string& refused :
       {"VELMORIN1 " + start_nonce, "velmorin2 " + start_nonce, "VELMORIN2 " + start_nonce.substr(1),
        "VELMORIN2 " + start_nonce + "0", "VELMORIN2 " + std::string(32, 'G'), std::string("VELMORIN2 "),
        std::string("VELMORIN1 ") + kToken})
    EXPECT_FALSE(read_handoff_greeting(refused)) << refused;

  const std::string challenge = build_handoff_challenge(kToken, start_nonce, instance_nonce);
  EXPECT_EQ(challenge.find(kToken), std::string::npos);
  // A challenge that passes yields the instance's nonce, which the start needs to make its own
  // proof.
  EXPECT_EQ(check_handoff_challenge(challenge, kToken, start_nonce), instance_nonce);
  const std::string other_token = "ffffffffffffffffffffffffffffffff";
  const std::string instance_proof =
      handoff_proof(kToken, HandoffSide::Instance, start_nonce, instance_nonce);
  // Each side puts the other's nonce first and its own second, and the side is an input as well,
  // so a proof cannot be sent back as the answer to itself.
  const std::string start_proof = handoff_proof(kToken, HandoffSide::LaterStart, instance_nonce, start_nonce);
  EXPECT_EQ(instance_proof.size(), 64u);
  EXPECT_NE(instance_proof, start_proof);
  for (const std::string& refused : {
           build_handoff_challenge(other_token, start_nonce, instance_nonce),  // another instance's token
           build_handoff_challenge(kToken, instance_nonce, instance_nonce),    // made for another start
           instance_nonce + " " + start_proof,                                 // the other side's proof
           instance_nonce + " " + instance_proof.substr(0, 63),
           instance_nonce + instance_proof,
           std::string("OK"),
           std::string(),
       })
    EXPECT_FALSE(check_handoff_challenge(refused, kToken, start_nonce)) << refused;
  // The proof is right for kToken, yet a start holding a different token must refuse it.
  EXPECT_FALSE(check_handoff_challenge(challenge, other_token, start_nonce));
}

TEST(InstanceFile, IsCompactPrivateAndReadInBothForms) {
  TempDir dir;
  // The profile folder does not exist yet, so writing the file has to create it.
  ASSERT_TRUE(write_instance_file(dir.path() / "Velmorin", Lock{5123, kToken}));
  const auto path = dir.path() / "Velmorin" / "instance.json";
  // The text is compared byte for byte: no spaces, and the port before the token.
  EXPECT_EQ(*read_file(path), R"({"port":5123,"token":")" + kToken + R"("})");
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // The file holds the token, so its mode gives access to the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(read_instance_file(dir.path() / "Velmorin"), (Lock{5123, kToken}));

  struct Case {
    const char* text;
    std::optional<Lock> lock;
  };
  // An object and a two-element array are both read, and unknown keys are ignored. Port 65535 is
  // the largest that fits in 16 bits; 65536 must be refused rather than wrap to 0. A port given as
  // a string, a missing field or text that is not UTF-8 gives no lock.
  const Case cases[] = {
      {R"({"token":"t","extra":[1],"port":65535})", Lock{65535, "t"}},
      {R"([80,"t"])", Lock{80, "t"}},
      {R"({"port":65536,"token":"t"})", std::nullopt},
      {R"({"port":-1,"token":"t"})", std::nullopt},
      {R"({"port":80})", std::nullopt},
      {R"([80])", std::nullopt},
      {R"({"port":"80","token":"t"})", std::nullopt},
      {"{\"port\":80,\"token\":\"\xff\"}", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_instance_lock(c.text), c.lock) << c.text;
}

TEST(InstanceHandoff, ASecondStartHandsItsAddressesToTheFirstAndAStaleFileIsTakenOver) {
  TempDir dir;
  const auto profile = dir.path() / "Velmorin";
  // A file left by a crashed instance names a port nobody listens on.
  {
    // Opening a listener finds a port that was free, and leaving the block closes it again. The
    // file then names a port where a connection should fail.
    auto gone = LoopbackListener::open();
    ASSERT_TRUE(gone);
    ASSERT_TRUE(write_instance_file(profile, Lock{gone->port(), kToken}));
  }
  const std::vector<std::string> none;
  InstanceOutcome first = connect_or_become_instance(profile, none);
  auto* server = std::get_if<instance_outcome::Server>(&first);
  ASSERT_NE(server, nullptr);
  // The token must be 32 lower-case hex digits.
  EXPECT_EQ(server->token.size(), 32u);
  EXPECT_EQ(server->token.find_first_not_of("0123456789abcdef"), std::string::npos);
  // The stale entry has been replaced by the port and token this instance really uses.
  EXPECT_EQ(read_instance_file(profile), (Lock{server->listener.port(), server->token}));

  // Serving starts before the second start runs, because that call waits on this thread for the
  // instance's replies.
  auto served = serve_in_background(server->listener, server->token);
  const std::vector<std::string> addresses{"https://opened.example/", "velmorin://pair?code=1"};
  InstanceOutcome second = connect_or_become_instance(profile, addresses);
  EXPECT_TRUE(std::holds_alternative<instance_outcome::HandedOff>(second));
  // The future is waited for before the result is read, so the delivery has finished by then.
  Served result = served.get();
  EXPECT_EQ(result.delivered, addresses);
  // The second start left the file alone.
  EXPECT_EQ(read_instance_file(profile), (Lock{server->listener.port(), server->token}));
}

TEST(InstanceHandoff, AnInstanceThatRefusesMakesTheNewStartAnInstanceOfItsOwn) {
  TempDir dir;
  auto listener = open_listener();
  // The file gives the start kToken while the listener serves with another token, so the two
  // cannot prove themselves to each other.
  ASSERT_TRUE(write_instance_file(dir.path(), Lock{listener.port(), kToken}));
  // The instance is given another token: the request is closed without a reply.
  auto served = serve_in_background(listener, "ffffffffffffffffffffffffffffffff");
  InstanceOutcome outcome =
      connect_or_become_instance(dir.path(), std::vector<std::string>{"https://a.example/"});
  auto* server = std::get_if<instance_outcome::Server>(&outcome);
  ASSERT_NE(server, nullptr);
  // The first listener still holds its port, so the new instance must have opened another and
  // written that one to the file.
  EXPECT_NE(server->listener.port(), listener.port());
  EXPECT_EQ(read_instance_file(dir.path())->port, server->listener.port());
  EXPECT_FALSE(served.get().delivered);
}

// A local program holds the port a stale instance.json names. Whatever it
// answers, it learns neither the token nor an address, and the new start
// becomes the instance with a window of its own.
TEST(InstanceHandoff, AListenerOnAStalePortGetsNeitherTheTokenNorTheAddresses) {
  using Answer = std::function<std::string(std::string_view line)>;
  // It is a well-formed nonce, so an answer using it is refused for its proof and not for its
  // shape.
  const std::string some_nonce(32, 'a');
  const std::pair<const char*, Answer> listeners[] = {
      {"says OK to every line", [](std::string_view) { return std::string("OK\n"); }},
      {"answers with a made-up proof",
       [&](std::string_view) { return some_nonce + " " + std::string(64, 'b') + "\nOK\n"; }},
      {"sends the greeting back", [](std::string_view line) { return std::string(line) + "\nOK\n"; }},
      {"proves another token",
       [&](std::string_view line) {
         // This is the closest imitation: it takes the nonce from the start's greeting and builds
         // a proper challenge, wrong only in the token. A line that is not a greeting gives an
         // empty nonce instead of failing.
         return build_handoff_challenge("ffffffffffffffffffffffffffffffff",
                                        read_handoff_greeting(line).value_or(""), some_nonce) +
                "OK\n";
       }},
      {"stays silent", [](std::string_view) { return std::string(); }},
  };
  const std::vector<std::string> addresses{"https://bank.example/?session=s3cr3t"};
  for (const auto& listener : listeners) {
    SCOPED_TRACE(listener.first);
    const Answer& answer = listener.second;
    TempDir dir;
    // Four seconds keep the connection open longer than the two seconds a start waits, so the
    // silent case tests the start's own patience.
    auto hostile = LoopbackListener::open(0, LoopbackLimits{.per_connection = milliseconds(4000)});
    ASSERT_TRUE(hostile);
    ASSERT_TRUE(write_instance_file(dir.path(), Lock{hostile->port(), kToken}));
    // The task uses hostile and answer by reference. Both are declared before the future, whose
    // destructor waits for the task, so they outlive it even when an assertion returns early.
    auto heard = std::async(std::launch::async, [&] {
      std::string all;
      auto connection = hostile->accept_connection(milliseconds(10000));
      // Two checks are needed, since the result can be an error or hold no connection.
      if (!connection || !*connection) return all;
      // A read error ends the loop here and the end of the stream ends it on the next line. Each
      // line is recorded before it is answered.
      while (auto line = (*connection)->read_line()) {
        if (!*line) break;
        all += **line + "\n";
        (void)(*connection)->write(answer(**line));
      }
      return all;
    });
    InstanceOutcome outcome = connect_or_become_instance(dir.path(), addresses);
    auto* server = std::get_if<instance_outcome::Server>(&outcome);
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(read_instance_file(dir.path()), (Lock{server->listener.port(), server->token}));
    const std::string got = heard.get();
    // This shows that the start did connect and speak. Without it the two searches below would
    // also pass on empty text.
    EXPECT_TRUE(got.starts_with("VELMORIN2 ")) << got;
    EXPECT_EQ(got.find(kToken), std::string::npos) << got;
    EXPECT_EQ(got.find("bank.example"), std::string::npos) << got;
  }
}

// Local clients that cannot hold the listener longer than the connection's
// two seconds in all, nor get anything delivered.
TEST(InstanceHandoff, HostileClientsNeitherBlockNorForgeAHandoff) {
  // All the blocks share this one listener, so each also shows that the client before it left the
  // listener able to serve.
  auto listener = open_listener();
  const std::string head = build_handoff_greeting(make_instance_token());
  const auto limit = milliseconds(3000);  // two seconds and scheduling room

  {  // Silent: connects and sends nothing.
    auto served = serve_in_background(listener);
    // The client stays alive until after the result is read, so it is the time limit that ends the
    // connection and not the client leaving.
    RawClient client(listener.port());
    ASSERT_TRUE(client.connected());
    Served result = served.get();
    EXPECT_LT(result.took, limit);
    EXPECT_FALSE(result.delivered);
    // The listener closed without sending a byte.
    EXPECT_EQ(client.read_to_end(), "");
  }
  {  // Trickling: a byte every 100 ms, each read alone well within any per-read wait.
    auto served = serve_in_background(listener);
    RawClient client(listener.port());
    std::atomic<bool> stop = false;
    std::thread trickle([&] {
      // The greeting alone is 43 bytes and takes over four seconds at this pace. At two seconds
      // about 20 bytes have arrived, so the cut comes before the first line is complete.
      const std::string request = head + "https://slow.example/" + std::string(200, 'x');
      for (char c : request) {
        // The thread ends when told to or when the listener has closed and the send fails.
        if (stop || !client.send(std::string_view(&c, 1))) return;
        std::this_thread::sleep_for(milliseconds(100));
      }
    });
    Served result = served.get();
    // Without the flag the join could wait for all 264 bytes, about 26 seconds. The join must come
    // before client goes out of scope, as the thread sends through it.
    stop = true;
    trickle.join();
    EXPECT_LT(result.took, limit);
    EXPECT_FALSE(result.delivered);
  }
  {  // The old form, token and all: not a greeting, so no reply at all.
    auto served = serve_in_background(listener);
    RawClient client(listener.port());
    ASSERT_TRUE(client.send("VELMORIN1 " + kToken + "\nhttps://forged.example/\n\n"));
    EXPECT_EQ(client.read_to_end(), "");
    EXPECT_FALSE(served.get().delivered);
  }
  // A wrong proof gets no "OK" and no effect, however much of the right one it holds.
  const std::string start_nonce(32, '0');
  // The instance's nonce goes first, as a real start would have it, so the cut and extended
  // variants differ from the right proof only in length.
  const auto right_proof = [&](std::string_view instance_nonce) {
    return handoff_proof(kToken, HandoffSide::LaterStart, instance_nonce, start_nonce);
  };
  struct WrongProof {
    const char* name;
    // The function gets both parts of the challenge because the instance's nonce is known only
    // once the connection is running.
    std::function<std::string(std::string_view instance_nonce, std::string_view instance_proof)> make;
  };
  const WrongProof wrong_proofs[] = {
      {"guessed", [](auto, auto) { return std::string(64, '0'); }},
      {"the instance's own proof sent back", [](auto, std::string_view own) { return std::string(own); }},
      {"empty", [](auto, auto) { return std::string(); }},
      {"the right proof's first 32 digits",
       [&](std::string_view nonce, auto) { return right_proof(nonce).substr(0, 32); }},
      {"the right proof less its last digit",
       [&](std::string_view nonce, auto) { return right_proof(nonce).substr(0, 63); }},
      {"the right proof and one digit more",
       [&](std::string_view nonce, auto) { return right_proof(nonce) + "0"; }},
  };
  // Every variant gets a connection and a challenge of its own, so one refusal cannot influence
  // the next.
  for (const WrongProof& wrong : wrong_proofs) {
    auto served = serve_in_background(listener);
    auto connection = connect_loopback_connection(listener.port(), milliseconds(1000), milliseconds(5000));
    ASSERT_TRUE(connection);
    ASSERT_TRUE(connection->write(build_handoff_greeting(start_nonce)));
    auto challenge = connection->read_line();
    ASSERT_TRUE(challenge && *challenge);
    // The views below point into challenge, which must stay alive and unchanged until the answer
    // has been written.
    const std::string_view line = **challenge;
    const std::string_view instance_nonce = line.substr(0, line.find(' '));
    const std::string_view instance_proof = line.substr(line.find(' ') + 1);
    // The address and the closing blank line follow at once, so the request is complete and the
    // proof is the one thing wrong with it.
    ASSERT_TRUE(
        connection->write(wrong.make(instance_nonce, instance_proof) + "\nhttps://forged.example/\n\n"));
    auto reply = connection->read_line();
    // Both a read error and the end of the stream count as no reply. The text after the check is
    // built only when it fails, which is when there is a line to show.
    EXPECT_TRUE(!reply || !*reply) << wrong.name << ": " << **reply;
    EXPECT_FALSE(served.get().delivered) << wrong.name;
  }
  {  // Flooding: far more than the request may hold; only the capped part is read.
    auto served = serve_in_background(listener);
    auto client = connect_loopback_connection(listener.port(), milliseconds(1000), milliseconds(5000));
    ASSERT_TRUE(client);
    const std::string start_nonce = make_instance_token();
    ASSERT_TRUE(client->write(build_handoff_greeting(start_nonce)));
    auto challenge = client->read_line();
    ASSERT_TRUE(challenge && *challenge);
    const std::string instance_nonce = (**challenge).substr(0, (**challenge).find(' '));
    // The flood runs on its own thread because a write can block once the buffers are full, and
    // this thread has to wait for the server.
    std::thread flood([&] {
      (void)client->write(handoff_proof(kToken, HandoffSide::LaterStart, instance_nonce, start_nonce) + "\n");
      // Each line is 4023 bytes with its line end, so 200 of them come to about 800 KB. No blank
      // line is sent, so the request has no end marker of its own.
      const std::string line = "https://flood.example/" + std::string(4000, 'y') + "\n";
      // The loop stops early when a write fails, as it does once the listener has closed.
      for (int i = 0; i < 200 && client->write(line); ++i) {
      }
    });
    Served result = served.get();
    flood.join();
    EXPECT_LT(result.took, limit);
    // The proof was right, so the part that was read is delivered and not refused; the limits on
    // count and length still hold for it.
    ASSERT_TRUE(result.delivered);
    EXPECT_LE(result.delivered->size(), kMaxHandoffAddresses);
    for (const std::string& address : *result.delivered) EXPECT_LE(address.size(), kMaxHandoffAddressBytes);
  }
  {  // And the next honest start is served at once.
    auto served = serve_in_background(listener);
    EXPECT_TRUE(hand_off_to_instance(Lock{listener.port(), kToken},
                                     std::vector<std::string>{"https://honest.example/"}));
    EXPECT_EQ(served.get().delivered, std::vector<std::string>{"https://honest.example/"});
  }
}

// The instance serves connections side by side: clients that stall cannot
// keep a later start waiting past its own two seconds.
TEST(InstanceHandoff, StallingClientsDoNotHoldBackAnHonestStart) {
  TempDir dir;
  auto listener = open_listener();
  ASSERT_TRUE(write_instance_file(dir.path(), Lock{listener.port(), kToken}));
  std::mutex mutex;
  std::vector<std::vector<std::string>> delivered;
  // The thread is declared after the mutex and the list, so an early return joins it before they
  // are destroyed.
  std::jthread server([&](std::stop_token stop) {
    serve_instance_handoff(
        listener, kToken,
        [&](std::vector<std::string> addresses) {
          // Connections are served side by side, so two deliveries could add to the list at the
          // same time.
          std::lock_guard lock(mutex);
          delivered.push_back(std::move(addresses));
          return true;
        },
        stop);
  });
  std::vector<std::unique_ptr<RawClient>> stalling;
  // One place is left free for the honest start; with every place taken it would have to wait for
  // a stalled client to time out.
  for (int i = 0; i < kMaxHandoffConnectionsAtOnce - 1; ++i) {
    // Clients are held by pointer because a RawClient closes its socket when destroyed, and these
    // have to stay connected as the vector grows.
    stalling.push_back(std::make_unique<RawClient>(listener.port()));
    // This is half a nonce with no line end, so the instance keeps waiting for the rest of the
    // greeting.
    ASSERT_TRUE(stalling.back()->send("VELMORIN2 " + std::string(16, '0')));
  }
  const auto began = Clock::now();
  InstanceOutcome outcome =
      connect_or_become_instance(dir.path(), std::vector<std::string>{"https://honest.example/"});
  EXPECT_TRUE(std::holds_alternative<instance_outcome::HandedOff>(outcome));
  // One second is below the two seconds a stalled connection lasts, so the hand-off cannot have
  // succeeded merely by outwaiting one.
  EXPECT_LT(Clock::now() - began, milliseconds(1000));
  // The stop is requested before the join, since the serving loop otherwise has no reason to
  // return.
  server.request_stop();
  server.join();  // returns once the stalled connections have timed out
  // The list is read without the lock because the serving thread has been joined. It holds one
  // delivery, so the stalled clients added nothing.
  EXPECT_EQ(delivered, (std::vector<std::vector<std::string>>{{"https://honest.example/"}}));
}

}  // namespace
}  // namespace velmorin
