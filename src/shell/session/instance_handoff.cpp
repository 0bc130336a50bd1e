#include "shell/session/instance_handoff.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <list>
#include <memory>
#include <thread>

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

std::optional<std::vector<std::string>> read_handoff_connection(LoopbackConnection& connection,
                                                                std::string_view token) {
  HandoffRequestReader reader{std::string(token)};
  for (;;) {
    // A time-out or a socket failure ends the connection without an answer.
    auto line = connection.read_line();
    if (!line) return std::nullopt;
    const auto step = *line ? reader.take_line(**line) : reader.take_end();
    if (step == HandoffRequestReader::Step::Refused) return std::nullopt;
    if (step == HandoffRequestReader::Step::Done) break;
  }
  (void)connection.write("OK\n");  // the addresses count even when the client left early
  return reader.addresses();
}

bool serve_one_handoff(LoopbackListener& listener, std::string_view token, const HandoffDelivery& deliver,
                       std::chrono::milliseconds wait) {
  auto connection = listener.accept_connection(wait);
  if (!connection || !*connection) return false;
  if (auto addresses = read_handoff_connection(**connection, token)) (void)deliver(std::move(*addresses));
  return true;
}

void serve_instance_handoff(LoopbackListener& listener, const std::string& token,
                            const HandoffDelivery& deliver, std::stop_token stop) {
  struct Worker {
    std::jthread thread;
    std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
  };
  std::list<Worker> workers;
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
    worker.thread = std::jthread([&, done = worker.done, served = std::move(**connection)]() mutable {
      if (auto addresses = read_handoff_connection(served, token))
        if (!deliver(std::move(*addresses))) delivering = false;
      *done = true;
    });
  }
  workers.clear();
}

LoopbackLimits handoff_listener_limits() {
  return LoopbackLimits{.per_connection = kHandoffExchangeLimit,
                        .max_line_bytes = kMaxHandoffRequestBytes,
                        .max_connection_bytes = kMaxHandoffRequestBytes};
}

void run_instance_listener_thread(ShellProxy proxy, std::string token, LoopbackListener listener) {
  const HandoffDelivery post = [&proxy](std::vector<std::string> addresses) {
    return proxy.post(user_event::InstanceUrls{std::move(addresses)});
  };
  serve_instance_handoff(listener, token, post, std::stop_token());
}

}  // namespace velmorin
