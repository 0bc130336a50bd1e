#pragma once
// The request blocker: which hosts (and host-plus-path prefixes) are listed,
// and whether one request of a page must be blocked.
//
// The engine is immutable once built and shared through std::shared_ptr, so
// a rebuild never disturbs a test in progress. The per-request test lower-
// cases the request host once into a zero-padded buffer, hashes the host and
// each parent domain in place, and asks a small bit filter before the table,
// so most unlisted domains cost no table access.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmorin {

// Only this many entries are looked at, whatever the downloaded lists hold.
inline constexpr std::size_t kMaxBlockerEntries = 140'000;
// Longer host parts are skipped: no host name a request can reach is longer
// than 253 bytes, and the bound keeps the table compact.
inline constexpr std::size_t kMaxBlockerHostBytes = 4096;

class BlockerEngine {
 public:
  // Entries are trimmed and lower-cased; "host/path" gives a path rule for
  // the host ("/path"), anything else a listed host. See build_blocker_engine.
  explicit BlockerEngine(std::span<const std::string> entries);

  // Exact look-ups of one lower-case host, as listed.
  bool has_host(std::string_view host) const;
  // The host's path prefixes in list order (each beginning with "/"), or null.
  const std::vector<std::string>* path_prefixes(std::string_view host) const;
  std::size_t host_count() const { return host_count_; }
  std::size_t path_rule_host_count() const { return path_lists_.size(); }

  // True when the host (any ASCII case) or one of its parent domains is
  // listed, or has a path prefix that `rest` begins with (ASCII case-insensitive).
  bool matches(std::string_view host, std::string_view rest) const;

 private:
  // Sixteen bytes, so that more of the table stays in the caches.
  struct Slot {
    std::uint32_t tag = 0;  // the hash's low half; the key decides
    std::uint32_t key_offset = 0;
    std::int32_t path_list = -1;
    std::uint16_t key_size = 0;
    bool used = false;
    bool is_host = false;
  };

  const Slot* find(std::uint64_t hash, std::string_view host) const;
  Slot& find_or_insert(std::uint64_t hash, std::string_view key);
  bool filter_may_hold(std::uint64_t hash) const;
  bool slot_matches(const Slot& slot, std::string_view rest) const;
  // The candidate from `start` of a lower-case, zero-padded host.
  bool candidate_matches(const char* padded, std::size_t start, std::size_t size,
                         std::string_view rest) const;

  std::string keys_;  // every key's bytes, one after the other
  std::vector<Slot> slots_;
  std::uint64_t slot_mask_ = 0;
  int slot_shift_ = 0;
  std::vector<std::uint64_t> filter_;
  int filter_shift_ = 0;
  std::vector<std::vector<std::string>> path_lists_;
  std::size_t host_count_ = 0;
};

// Builds the engine from the entries in force (the first 140,000 only).
std::shared_ptr<const BlockerEngine> build_blocker_engine(std::span<const std::string> entries);

// True when the request must be blocked: its host or a parent domain is
// listed and it goes to another site than the page (a page without a host,
// such as "about:blank", counts as another site).
bool should_block_request(const BlockerEngine& engine, std::string_view request_url,
                          std::string_view page_url);

}  // namespace velmorin
