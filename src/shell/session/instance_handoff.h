#pragma once
// The single-instance hand-off: a later start sends its addresses to the
// running instance over 127.0.0.1 and exits; the first start becomes that
// instance and serves hand-offs on a thread of its own.
//
// instance.json may outlive its instance, and any local program may then
// listen on the port it names, so the token itself never crosses the socket:
// each side proves it knows it with a keyed digest over both sides' fresh
// nonces, the instance first, and the later start sends its addresses only
// to an instance that proved itself. The line protocol:
//   start:    "VELMORIN2 <start nonce>"
//   instance: "<instance nonce> <instance proof>"
//   start:    "<start proof>", one line per address, an empty line
//   instance: "OK"
// Nonces are 32 lower-case hex digits; proofs are 64 (handoff_proof). Every
// local process can connect, so the instance trusts nothing but a proof,
// reads at most 77,824 bytes and gives each connection two seconds in all.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "net/loopback_listener.h"
#include "shell/core/user_event.h"
#include "shell/session/instance_file.h"

namespace velmorin {

inline constexpr std::size_t kMaxHandoffAddresses = 16;
inline constexpr std::size_t kMaxHandoffAddressBytes = 4096;
inline constexpr std::size_t kMaxHandoffRequestBytes = 77824;
inline constexpr std::chrono::milliseconds kHandoffConnectLimit{400};
inline constexpr std::chrono::milliseconds kHandoffExchangeLimit{2000};

// The two proofs of a hand-off: hex HMAC-SHA256 keyed with the token over a
// label naming the side that proves, then the two nonces, the prover's peer's
// nonce first. The labels keep one side's proof from serving as the other's.
enum class HandoffSide { Instance, LaterStart };
std::string handoff_proof(std::string_view token, HandoffSide side, std::string_view peer_nonce,
                          std::string_view own_nonce);

// The later start's first line, and the start nonce the instance reads from
// it (none unless the line is exactly the tag, a space and a nonce, give or
// take white space at both ends).
std::string build_handoff_greeting(std::string_view start_nonce);
std::optional<std::string> read_handoff_greeting(std::string_view line);

// The instance's answer to a greeting: its own fresh nonce and its proof.
std::string build_handoff_challenge(std::string_view token, std::string_view start_nonce,
                                    std::string_view instance_nonce);
// The instance nonce of an answer that proves the token; none otherwise.
std::optional<std::string> check_handoff_challenge(std::string_view line, std::string_view token,
                                                   std::string_view start_nonce);

// What follows the start's proof: the first 16 addresses, trimmed, one per
// line, and an empty line; an address with a line break in it is left out,
// so it cannot add lines.
std::string build_handoff_addresses(std::span<const std::string> addresses);

// Reads the address lines one at a time (without the line feed), as the
// listener receives them.
class HandoffAddressReader {
 public:
  enum class Step { More, Done, Refused };

  // Addresses until an empty line. A line that is not UTF-8 refuses the whole request.
  Step take_line(std::string_view line);
  // The end of the stream ends the request too.
  Step take_end() const { return Step::Done; }
  const std::vector<std::string>& addresses() const { return addresses_; }

 private:
  std::vector<std::string> addresses_;
};

// The address lines as one text: the accepted addresses, or none when refused.
std::optional<std::vector<std::string>> read_handoff_addresses(std::string_view lines);

// A fresh token or nonce: 16 random bytes as 32 lower-case hex digits.
std::string make_instance_token();

namespace instance_outcome {
struct HandedOff {};  // a running instance took the addresses: exit
struct Server {       // this process is the instance
  std::string token;
  LoopbackListener listener;
};
struct Standalone {};  // no hand-offs served (binding failed)
}  // namespace instance_outcome
using InstanceOutcome =
    std::variant<instance_outcome::HandedOff, instance_outcome::Server, instance_outcome::Standalone>;

// The later start's side: true once the instance at `lock`'s port proved it
// holds the token, took the addresses and answered "OK". Nothing but the
// greeting reaches a listener that fails to prove itself. The whole exchange
// after connecting takes at most `exchange_limit`.
bool hand_off_to_instance(const Lock& lock, std::span<const std::string> addresses,
                          std::chrono::milliseconds exchange_limit = kHandoffExchangeLimit);

// Hands the addresses to the instance instance.json names, or binds a port of
// its own and writes instance.json (0600). Never fails.
InstanceOutcome connect_or_become_instance(const std::filesystem::path& profile_dir,
                                           std::span<const std::string> addresses);

// Receives the accepted addresses of one request; false when they could not
// be delivered (the event loop has ended). Called on the serving thread.
using HandoffDelivery = std::function<bool(std::vector<std::string> addresses)>;

// Serves one request on an accepted connection: answers a greeting with the
// challenge, then answers "OK" and gives the addresses when the start proved
// the token; closes anything else without "OK" and gives none.
std::optional<std::vector<std::string>> read_handoff_connection(LoopbackConnection& connection,
                                                                std::string_view token);

// Serves one connection, if one comes within `wait`, on this thread. False
// when no connection came.
bool serve_one_handoff(LoopbackListener& listener, std::string_view token, const HandoffDelivery& deliver,
                       std::chrono::milliseconds wait);

// How many connections are served at once. Each lasts two seconds at most, so
// a few stalling local clients cannot keep a later start from handing off.
inline constexpr std::ptrdiff_t kMaxHandoffConnectionsAtOnce = 8;

// Serves hand-offs, each connection on a short thread of its own, until `stop`
// is requested or a delivery fails; returns once every connection is done.
void serve_instance_handoff(LoopbackListener& listener, const std::string& token,
                            const HandoffDelivery& deliver, std::stop_token stop);

// The limits the instance's listener is opened with.
LoopbackLimits handoff_listener_limits();

// Body of the listener thread: serves hand-offs, posting InstanceUrls for
// each, until the event loop has ended.
void run_instance_listener_thread(ShellProxy proxy, std::string token, LoopbackListener listener);

}  // namespace velmorin
