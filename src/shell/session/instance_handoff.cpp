/*
 * Passes a later start's addresses to the browser already running on the profile, over a loopback
 * connection. The later start greets with a nonce, the instance answers with its own nonce and a
 * proof, and the later start then sends its proof and the addresses, ended by an empty line; "OK"
 * closes the exchange. Both proofs are keyed with the token from the instance file, which itself
 * never crosses the connection. connect_or_become_instance runs the client side and falls back to
 * listening; serve_instance_handoff runs the other side, one thread per connection.
 */
#include "shell/session/instance_handoff.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <list>
#include <memory>
#include <thread>

#include "base/encoding.h"
#include "base/random.h"
#include "base/unicode.h"

namespace velmorin {

namespace {

constexpr std::string_view kGreetingTag = "VELMORIN2 ";
// The hex form of the 16 random bytes that make_instance_token draws; nonces and tokens share that
// generator.
constexpr std::size_t kNonceDigits = 32;
constexpr std::size_t kMinAddressBytes = 6;
constexpr std::array<std::string_view, 5> kHandedSchemes = {"qev://", "https://", "http://", "file://",
                                                            "velmorin://pair"};

// Compares every byte whatever the first difference, so the time taken does
// not tell a local prober how much of a guess was right.
bool same_secret_text(std::string_view offered, std::string_view expected) {
  // CRYPTO_memcmp needs equal sizes. Checking the length first reveals nothing, since a proof is
  // always 64 hex digits.
  return offered.size() == expected.size() &&
         CRYPTO_memcmp(offered.data(), expected.data(), expected.size()) == 0;
}

// The fixed length and alphabet keep spaces and line feeds out of a nonce, so the challenge line
// and the proof's message can each be split in only one way.
bool is_nonce(std::string_view text) {
  return text.size() == kNonceDigits &&
         std::ranges::all_of(text, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The cast to unsigned char in the control-character test matters where char is signed: bytes from
// 0x80 up, as in UTF-8 text, would otherwise be negative and count as below 0x20.
bool is_handed_address(std::string_view line) {
  if (line.size() < kMinAddressBytes || line.size() > kMaxHandoffAddressBytes) return false;
  // No address holds control characters; one that does would reach the page loader as it is.
  if (std::ranges::any_of(line, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
    return false;
  for (std::string_view scheme : kHandedSchemes)
    if (starts_with_ascii_nocase(line, scheme)) return true;
  return false;
}

}  // namespace

std::string handoff_proof(std::string_view token, HandoffSide side, std::string_view peer_nonce,
                          std::string_view own_nonce) {
  // The label keeps one side's proof from being sent back as the other's. For the instance, with
  // start nonce A and instance nonce B, the message is "instance", A and B on three lines.
  const std::string_view label = side == HandoffSide::Instance ? "instance" : "later start";
  const std::string message =
      std::string(label) + "\n" + std::string(peer_nonce) + "\n" + std::string(own_nonce);
  std::array<std::uint8_t, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  HMAC(EVP_sha256(), token.data(), static_cast<int>(token.size()),
       reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest.data(), &length);
  return hex_lower(std::span<const std::uint8_t>(digest.data(), length));
}

std::string build_handoff_greeting(std::string_view start_nonce) {
  return std::string(kGreetingTag) + std::string(start_nonce) + "\n";
}

std::optional<std::string> read_handoff_greeting(std::string_view line) {
  line = trim_unicode_whitespace(line);
  // Trimming also strips the tag's own trailing space when no nonce follows, so a bare tag already
  // fails here.
  if (!line.starts_with(kGreetingTag)) return std::nullopt;
  const std::string_view nonce = line.substr(kGreetingTag.size());
  if (!is_nonce(nonce)) return std::nullopt;
  return std::string(nonce);
}

std::string build_handoff_challenge(std::string_view token, std::string_view start_nonce,
                                    std::string_view instance_nonce) {
  return std::string(instance_nonce) + " " +
         handoff_proof(token, HandoffSide::Instance, start_nonce, instance_nonce) + "\n";
}

std::optional<std::string> check_handoff_challenge(std::string_view line, std::string_view token,
                                                   std::string_view start_nonce) {
  line = trim_unicode_whitespace(line);
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const std::string_view instance_nonce = line.substr(0, space);
  if (!is_nonce(instance_nonce)) return std::nullopt;
  // The nonces go in as the instance saw them, the start's as the peer's, matching
  // build_handoff_challenge; swapped, the proofs would never agree.
  const std::string expected = handoff_proof(token, HandoffSide::Instance, start_nonce, instance_nonce);
  if (!same_secret_text(line.substr(space + 1), expected)) return std::nullopt;
  // The caller needs this nonce to compute its own proof.
  return std::string(instance_nonce);
}

std::string build_handoff_addresses(std::span<const std::string> addresses) {
  std::string lines;
  std::size_t sent = 0;
  for (const std::string& address : addresses) {
    if (sent == kMaxHandoffAddresses) break;
    // Counted before the line-break test, so a skipped address still uses one of the places.
    ++sent;
    const std::string_view trimmed = trim_unicode_whitespace(address);
    // A line break inside an address would reach the other side as two lines.
    if (trimmed.find_first_of("\r\n") != std::string_view::npos) continue;
    lines.append(trimmed);
    lines += '\n';
  }
  // The empty line ends the list; without it the instance would go on waiting for more.
  lines += '\n';
  return lines;
}

HandoffAddressReader::Step HandoffAddressReader::take_line(std::string_view raw) {
  if (!is_valid_utf8(raw)) return Step::Refused;
  const std::string_view line = trim_unicode_whitespace(raw);
  if (line.empty()) return Step::Done;
  // An unsupported address, or one past the maximum, is dropped without ending the exchange, so
  // the others still arrive. Only invalid UTF-8 refuses the whole request.
  if (addresses_.size() < kMaxHandoffAddresses && is_handed_address(line)) addresses_.emplace_back(line);
  return Step::More;
}

std::optional<std::vector<std::string>> read_handoff_addresses(std::string_view lines) {
  HandoffAddressReader reader;
  lines = lines.substr(0, kMaxHandoffRequestBytes);
  while (!lines.empty()) {
    const std::size_t end = lines.find('\n');
    const std::string_view line = lines.substr(0, end);
    // Without a further line feed the rest was the last line, and the loop ends. Text lacking the
    // closing empty line therefore still gives the addresses read so far.
    lines = end == std::string_view::npos ? std::string_view() : lines.substr(end + 1);
    switch (reader.take_line(line)) {
      case HandoffAddressReader::Step::Refused:
        return std::nullopt;
      case HandoffAddressReader::Step::Done:
        return reader.addresses();
      case HandoffAddressReader::Step::More:
        break;
    }
  }
  return reader.addresses();
}

std::string make_instance_token() {
  return hex_lower(random_bytes(16));
}

bool hand_off_to_instance(const Lock& lock, std::span<const std::string> addresses,
                          std::chrono::milliseconds exchange_limit) {
  auto connection = connect_loopback_connection(lock.port, kHandoffConnectLimit, exchange_limit);
  if (!connection) return false;
  const std::string start_nonce = make_instance_token();
  if (!connection->write(build_handoff_greeting(start_nonce))) return false;
  auto challenge = connection->read_line();
  // The outer value is missing when the read failed, the inner one when the connection ended
  // without a line.
  if (!challenge || !*challenge) return false;
  const std::optional<std::string> instance_nonce =
      check_handoff_challenge(**challenge, lock.token, start_nonce);
  if (!instance_nonce) return false;  // whoever listens there does not hold the token
  // Addresses leave only after the instance has proved itself, so another program that now has a
  // stale file's port does not learn them.
  const std::string request =
      handoff_proof(lock.token, HandoffSide::LaterStart, *instance_nonce, start_nonce) + "\n" +
      build_handoff_addresses(addresses);
  if (!connection->write(request)) return false;
  auto reply = connection->read_line();
  return reply && *reply && trim_unicode_whitespace(**reply) == "OK";
}

InstanceOutcome connect_or_become_instance(const std::filesystem::path& profile_dir,
                                           std::span<const std::string> addresses) {
  // Anything but a proven instance's "OK" (a stale file, a refusal, a silent
  // port, a listener without the token) makes this process the instance instead.
  if (const std::optional<Lock> lock = read_instance_file(profile_dir);
      lock && hand_off_to_instance(*lock, addresses))
    return instance_outcome::HandedOff{};
  // Port 0 lets the system choose a free port; the number it chose is read back below for the
  // instance file.
  auto listener = LoopbackListener::open(0, handoff_listener_limits());
  if (!listener) return instance_outcome::Standalone{};
  std::string token = make_instance_token();
  // Without the file later starts do not find this instance; it serves all the same.
  (void)write_instance_file(profile_dir, Lock{listener->port(), token});
  return instance_outcome::Server{std::move(token), std::move(*listener)};
}

std::optional<std::vector<std::string>> read_handoff_connection(LoopbackConnection& connection,
                                                                std::string_view token) {
  // A time-out, a socket failure or a line out of turn ends the connection without "OK".
  auto greeting = connection.read_line();
  if (!greeting || !*greeting) return std::nullopt;
  const std::optional<std::string> start_nonce = read_handoff_greeting(**greeting);
  if (!start_nonce) return std::nullopt;
  // A fresh nonce for each connection makes a proof recorded from an earlier one useless here.
  const std::string instance_nonce = make_instance_token();
  if (!connection.write(build_handoff_challenge(token, *start_nonce, instance_nonce))) return std::nullopt;
  auto proof = connection.read_line();
  if (!proof || !*proof) return std::nullopt;
  // This is the later start's proof, so the roles turn round: the instance's nonce is now the
  // peer's and comes first.
  const std::string expected = handoff_proof(token, HandoffSide::LaterStart, instance_nonce, *start_nonce);
  if (!same_secret_text(trim_unicode_whitespace(**proof), expected)) return std::nullopt;
  HandoffAddressReader reader;
  for (;;) {
    auto line = connection.read_line();
    if (!line) return std::nullopt;
    const auto step = *line ? reader.take_line(**line) : reader.take_end();
    if (step == HandoffAddressReader::Step::Refused) return std::nullopt;
    if (step == HandoffAddressReader::Step::Done) break;
  }
  (void)connection.write("OK\n");  // the addresses count even when the client left early
  return reader.addresses();
}

// True means that a client connected, even if its proof was refused or the delivery failed; false
// means that none came or the accept failed.
bool serve_one_handoff(LoopbackListener& listener, std::string_view token, const HandoffDelivery& deliver,
                       std::chrono::milliseconds wait) {
  auto connection = listener.accept_connection(wait);
  if (!connection || !*connection) return false;
  if (auto addresses = read_handoff_connection(**connection, token)) (void)deliver(std::move(*addresses));
  return true;
}

void serve_instance_handoff(LoopbackListener& listener, const std::string& token,
                            const HandoffDelivery& deliver, std::stop_token stop) {
  // The flag is shared with the thread, which holds its own copy of the pointer. It is set as the
  // thread's last step, so joining a worker marked done hardly delays the accept loop.
  struct Worker {
    std::jthread thread;
    std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
  };
  std::list<Worker> workers;
  // Workers clear this when a delivery is refused, which tells the accept loop that nobody takes
  // addresses any more.
  std::atomic<bool> delivering = true;
  constexpr auto kStopCheck = std::chrono::milliseconds(200);
  // A listener that cannot be stopped waits for clients only: waking five
  // times a second was most of an idle browser's cost.
  const std::chrono::milliseconds wait = stop.stop_possible() ? kStopCheck : std::chrono::hours(24);
  while (!stop.stop_requested() && delivering) {
    std::erase_if(workers, [](const Worker& w) { return w.done->load(); });  // joins the finished ones
    if (static_cast<std::ptrdiff_t>(workers.size()) >= kMaxHandoffConnectionsAtOnce) {
      // Every slot is taken; each frees itself within the connection's limit.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    auto connection = listener.accept_connection(wait);
    if (!connection) {
      // A failed accept (out of descriptors, say) is passed over, without spinning on it.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    if (!*connection) continue;  // nothing came
    Worker& worker = workers.emplace_back();
    // The connection moves into the thread, so a slow client holds up only its own slot. The
    // token, the delivery callback and the delivering flag are used by reference and must outlive
    // the thread.
    worker.thread = std::jthread([&, done = worker.done, served = std::move(**connection)]() mutable {
      if (auto addresses = read_handoff_connection(served, token))
        if (!deliver(std::move(*addresses))) delivering = false;
      *done = true;
    });
  }
  // Joins the remaining threads while the delivering flag still exists; it is declared after the
  // list, so leaving this to the destructors would destroy the flag first.
  workers.clear();
}

// The line limit equals the limit for the whole connection, so a single long line may use all of
// it.
LoopbackLimits handoff_listener_limits() {
  return LoopbackLimits{.per_connection = kHandoffExchangeLimit,
                        .max_line_bytes = kMaxHandoffRequestBytes,
                        .max_connection_bytes = kMaxHandoffRequestBytes};
}

void run_instance_listener_thread(ShellProxy proxy, std::string token, LoopbackListener listener) {
  const HandoffDelivery post = [&proxy](std::vector<std::string> addresses) {
    return proxy.post(user_event::InstanceUrls{std::move(addresses)});
  };
  // A default stop_token can never be stopped, which selects the long accept wait; the loop then
  // ends only through a refused post.
  serve_instance_handoff(listener, token, post, std::stop_token());
}

}  // namespace velmorin
