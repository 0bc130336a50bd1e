#include "shell/session/instance_handoff.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <array>

#include "base/encoding.h"
#include "base/random.h"
#include "base/unicode.h"
#include "shell/session/instance_file.h"

namespace velmorin {

namespace {

constexpr std::string_view kRequestTag = "VELMORIN";
constexpr std::size_t kMinAddressBytes = 6;
constexpr std::array<std::string_view, 5> kHandedSchemes = {"qev://", "https://", "http://", "file://",
                                                            "velmorin://pair"};

// Compares every byte whatever the first difference, so the time taken does
// not tell a local prober how much of a guess was right.
bool token_matches(std::string_view offered, std::string_view token) {
  return offered.size() == token.size() && CRYPTO_memcmp(offered.data(), token.data(), token.size()) == 0;
}

bool first_line_accepted(std::string_view line, std::string_view token) {
  if (line.size() < kRequestTag.size() + 1 || !line.starts_with(kRequestTag) ||
      line[kRequestTag.size()] != '1')
    return false;
  return token_matches(trim_unicode_whitespace(line.substr(kRequestTag.size() + 1)), token);
}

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

std::string build_handoff_request(std::string_view token, std::span<const std::string> addresses) {
  std::string request = std::string(kRequestTag) + "1 " + std::string(token) + "\n";
  std::size_t sent = 0;
  for (const std::string& address : addresses) {
    if (sent == kMaxHandoffAddresses) break;
    ++sent;
    const std::string_view trimmed = trim_unicode_whitespace(address);
    if (trimmed.find_first_of("\r\n") != std::string_view::npos) continue;
    request.append(trimmed);
    request += '\n';
  }
  request += '\n';
  return request;
}

HandoffRequestReader::Step HandoffRequestReader::take_line(std::string_view raw) {
  if (!is_valid_utf8(raw)) return Step::Refused;
  const std::string_view line = trim_unicode_whitespace(raw);
  if (!first_line_seen_) {
    if (!first_line_accepted(line, token_)) return Step::Refused;
    first_line_seen_ = true;
    return Step::More;
  }
  if (line.empty()) return Step::Done;
  if (addresses_.size() < kMaxHandoffAddresses && is_handed_address(line)) addresses_.emplace_back(line);
  return Step::More;
}

std::optional<std::vector<std::string>> read_handoff_request(std::string_view request,
                                                             std::string_view token) {
  HandoffRequestReader reader{std::string(token)};
  request = request.substr(0, kMaxHandoffRequestBytes);
  while (!request.empty()) {
    const std::size_t end = request.find('\n');
    const std::string_view line = request.substr(0, end);
    request = end == std::string_view::npos ? std::string_view() : request.substr(end + 1);
    switch (reader.take_line(line)) {
      case HandoffRequestReader::Step::Refused:
        return std::nullopt;
      case HandoffRequestReader::Step::Done:
        return reader.addresses();
      case HandoffRequestReader::Step::More:
        break;
    }
  }
  if (reader.take_end() == HandoffRequestReader::Step::Refused) return std::nullopt;
  return reader.addresses();
}

std::string make_instance_token() {
  return hex_lower(random_bytes(16));
}

LoopbackLimits handoff_listener_limits() {
  return LoopbackLimits{.per_connection = kHandoffExchangeLimit,
                        .max_line_bytes = kMaxHandoffRequestBytes,
                        .max_connection_bytes = kMaxHandoffRequestBytes};
}

InstanceOutcome connect_or_become_instance(const std::filesystem::path& profile_dir,
                                           std::span<const std::string> addresses) {
  if (const std::optional<Lock> lock = read_instance_file(profile_dir)) {
    auto reply = exchange_loopback_request(lock->port, build_handoff_request(lock->token, addresses),
                                           kHandoffConnectLimit, kHandoffExchangeLimit);
    // Anything but "OK" (a stale file, a refusal, a silent port) makes this
    // process the instance instead.
    if (reply && trim_unicode_whitespace(*reply) == "OK") return instance_outcome::HandedOff{};
  }
  auto listener = LoopbackListener::open(0, handoff_listener_limits());
  if (!listener) return instance_outcome::Standalone{};
  std::string token = make_instance_token();
  // Without the file later starts do not find this instance; it serves all the same.
  (void)write_instance_file(profile_dir, Lock{listener->port(), token});
  return instance_outcome::Server{std::move(token), std::move(*listener)};
}

bool serve_one_handoff(LoopbackListener& listener, std::string_view token, const HandoffDelivery& deliver,
                       std::chrono::milliseconds wait) {
  std::optional<std::vector<std::string>> accepted;
  auto served = listener.serve_connection(wait, [&](LoopbackConnection& connection) {
    HandoffRequestReader reader{std::string(token)};
    for (;;) {
      // A time-out or a socket failure ends the connection without an answer.
      auto line = connection.read_line();
      if (!line) return;
      const auto step = *line ? reader.take_line(**line) : reader.take_end();
      if (step == HandoffRequestReader::Step::Refused) return;
      if (step == HandoffRequestReader::Step::Done) break;
    }
    (void)connection.write("OK\n");  // the addresses count even when the client left early
    accepted = reader.addresses();
  });
  if (!served || !*served) return false;
  if (accepted) (void)deliver(std::move(*accepted));
  return true;
}

void run_instance_listener_thread(ShellProxy proxy, std::string token, LoopbackListener listener) {
  bool loop_running = true;
  const HandoffDelivery post = [&](std::vector<std::string> addresses) {
    loop_running = proxy.post(user_event::InstanceUrls{std::move(addresses)});
    return loop_running;
  };
  while (loop_running) serve_one_handoff(listener, token, post, std::chrono::seconds(60));
}

}  // namespace velmorin
