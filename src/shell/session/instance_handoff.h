#pragma once
// The single-instance hand-off: a later start sends its addresses to the
// running instance over 127.0.0.1 and exits; the first start becomes that
// instance and serves hand-offs on a thread of its own.
//
// The line protocol: "VELMORIN1 <token>", one line per address, an empty
// line; the instance answers "OK" once it has read a request with the right
// token. Every local process can connect, so the instance trusts nothing
// but the token, reads at most 77,824 bytes and gives each connection two
// seconds in all.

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

namespace velmorin {

inline constexpr std::size_t kMaxHandoffAddresses = 16;
inline constexpr std::size_t kMaxHandoffAddressBytes = 4096;
inline constexpr std::size_t kMaxHandoffRequestBytes = 77824;
inline constexpr std::chrono::milliseconds kHandoffConnectLimit{400};
inline constexpr std::chrono::milliseconds kHandoffExchangeLimit{2000};

// The request a later start sends: the first 16 addresses, trimmed; an
// address with a line break in it is left out, so it cannot add lines.
std::string build_handoff_request(std::string_view token, std::span<const std::string> addresses);

// Reads a request one line at a time (without the line feed), as the
// listener receives it.
class HandoffRequestReader {
 public:
  enum class Step { More, Done, Refused };

  explicit HandoffRequestReader(std::string token) : token_(std::move(token)) {}

  // The first line must carry the token; later lines are addresses until an
  // empty line. A line that is not UTF-8 refuses the whole request.
  Step take_line(std::string_view line);
  // The end of the stream: Done once the first line was accepted.
  Step take_end() const { return first_line_seen_ ? Step::Done : Step::Refused; }
  const std::vector<std::string>& addresses() const { return addresses_; }

 private:
  std::string token_;
  std::vector<std::string> addresses_;
  bool first_line_seen_ = false;
};

// A whole request as text: the accepted addresses, or none when refused.
std::optional<std::vector<std::string>> read_handoff_request(std::string_view request,
                                                             std::string_view token);

// A fresh token: 16 random bytes as 32 lower-case hex digits.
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

// Hands the addresses to the instance instance.json names, or binds a port of
// its own and writes instance.json (0600). Never fails.
InstanceOutcome connect_or_become_instance(const std::filesystem::path& profile_dir,
                                           std::span<const std::string> addresses);

// Receives the accepted addresses of one request; false when they could not
// be delivered (the event loop has ended). Called on the serving thread.
using HandoffDelivery = std::function<bool(std::vector<std::string> addresses)>;

// Reads one request from an accepted connection: answers "OK" and gives the
// addresses of a good one; closes anything else without a reply and gives none.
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
