#include "privacy/blocker_engine.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "base/unicode.h"
#include "privacy/byte_blocks.h"
#include "privacy/url_host.h"

namespace velmorin {
namespace {

constexpr std::uint64_t kHashSeed = 0x243f6a8885a308d3ull;
constexpr std::uint64_t kHashMix = 0x9fb21c651e98df25ull;
constexpr std::uint64_t kSpreadA = 0x9e3779b97f4a7c15ull;
constexpr std::uint64_t kSpreadB = 0xc2b2ae3d27d4eb4full;
constexpr std::size_t kShortKey = byte_blocks::kBlock;

inline unsigned char lower_byte(char c) {
  auto b = static_cast<unsigned char>(c);
  return (b >= 'A' && b <= 'Z') ? static_cast<unsigned char>(b | 0x20) : b;
}

inline std::uint64_t mix_word(std::uint64_t state, const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return std::rotl((state ^ word) * kHashMix, 29);
}

// The hash of a lower-case key whose bytes are followed by zeros up to at
// least 32 bytes and to the next multiple of 8: every key takes at least
// four words, so the hosts of the per-request path hash without a loop.
[[gnu::always_inline]] inline std::uint64_t hash_padded(const char* key, std::size_t size) {
  std::uint64_t state = kHashSeed ^ size;
  state = mix_word(state, key);
  state = mix_word(state, key + 8);
  state = mix_word(state, key + 16);
  state = mix_word(state, key + 24);
  for (std::size_t at = 32; at < size; at += 8) state = mix_word(state, key + at);
  return state ^ (state >> 32);
}

// A lower-case copy of a key with the zeros that hash_padded reads, for the
// key and for every suffix of it.
std::string padded_lower(std::string_view key) {
  std::string padded = ascii_lower(key);
  padded.resize(key.size() + kShortKey, '\0');
  return padded;
}

std::uint64_t hash_key(std::string_view key) {
  return hash_padded(padded_lower(key).data(), key.size());
}

bool equals_lowered(std::string_view candidate, std::string_view lower_key) {
  if (candidate.size() != lower_key.size()) return false;
  for (std::size_t i = 0; i < candidate.size(); ++i)
    if (lower_byte(candidate[i]) != static_cast<unsigned char>(lower_key[i])) return false;
  return true;
}

// A lower-case copy of a host, on the stack for every host a URL can carry.
class HostBuffer {
 public:
  std::string_view lowered(std::string_view host) {
    if (host.size() > bytes_.size()) {
      spill_ = ascii_lower(host);
      return spill_;
    }
    for (std::size_t i = 0; i < host.size(); ++i) bytes_[i] = static_cast<char>(lower_byte(host[i]));
    return {bytes_.data(), host.size()};
  }

 private:
  std::array<char, 256> bytes_;
  std::string spill_;
};

}  // namespace

BlockerEngine::BlockerEngine(std::span<const std::string> entries) {
  if (entries.size() > kMaxBlockerEntries) entries = entries.first(kMaxBlockerEntries);

  // At most two thirds full: probes stay short, and every page process holds
  // its own table, so a table twice as large would cost each tab megabytes.
  std::size_t capacity = std::bit_ceil(std::max<std::size_t>(16, entries.size() * 3 / 2));
  slots_.resize(capacity);
  slot_mask_ = capacity - 1;
  slot_shift_ = 64 - std::countr_zero(capacity);
  // About sixteen filter bits per entry; both bits of a key share one word,
  // so a look-up touches one cache line.
  std::size_t filter_words = std::bit_ceil(std::max<std::size_t>(16, entries.size() / 4));
  filter_.assign(filter_words, 0);
  filter_shift_ = 64 - std::countr_zero(filter_words);

  for (const auto& raw : entries) {
    std::string entry = ascii_lower(trim_unicode_whitespace(raw));
    if (entry.empty()) continue;
    std::string_view key = entry;
    std::string_view path;
    bool is_path_rule = false;
    if (auto slash = key.find('/'); slash != std::string_view::npos) {
      path = key.substr(slash);  // keeps the "/"
      key = key.substr(0, slash);
      is_path_rule = true;
    }
    if (key.size() > kMaxBlockerHostBytes) continue;
    std::uint64_t hash = hash_key(key);
    Slot& slot = find_or_insert(hash, key);
    if (is_path_rule) {
      if (slot.path_list < 0) {
        slot.path_list = static_cast<std::int32_t>(path_lists_.size());
        path_lists_.emplace_back();
      }
      path_lists_[static_cast<std::size_t>(slot.path_list)].emplace_back(path);
    } else if (!slot.is_host) {
      slot.is_host = true;
      ++host_count_;
    }
    std::uint64_t bits = hash * kSpreadB;
    filter_[(hash * kSpreadA) >> filter_shift_] |= (1ull << (bits >> 58)) | (1ull << ((bits >> 52) & 63));
  }
  keys_.shrink_to_fit();
}

bool BlockerEngine::filter_may_hold(std::uint64_t hash) const {
  std::uint64_t bits = hash * kSpreadB;
  std::uint64_t wanted = (1ull << (bits >> 58)) | (1ull << ((bits >> 52) & 63));
  return (filter_[(hash * kSpreadA) >> filter_shift_] & wanted) == wanted;
}

BlockerEngine::Slot& BlockerEngine::find_or_insert(std::uint64_t hash, std::string_view key) {
  for (std::uint64_t i = (hash * kSpreadA) >> slot_shift_;; i = (i + 1) & slot_mask_) {
    Slot& slot = slots_[i];
    if (!slot.used) {
      slot.used = true;
      slot.tag = static_cast<std::uint32_t>(hash);
      slot.key_offset = static_cast<std::uint32_t>(keys_.size());
      slot.key_size = static_cast<std::uint16_t>(key.size());
      keys_.append(key);
      return slot;
    }
    if (slot.tag == static_cast<std::uint32_t>(hash) &&
        std::string_view(keys_).substr(slot.key_offset, slot.key_size) == key)
      return slot;
  }
}

const BlockerEngine::Slot* BlockerEngine::find(std::uint64_t hash, std::string_view host) const {
  for (std::uint64_t i = (hash * kSpreadA) >> slot_shift_;; i = (i + 1) & slot_mask_) {
    const Slot& slot = slots_[i];
    if (!slot.used) return nullptr;
    if (slot.tag == static_cast<std::uint32_t>(hash) &&
        equals_lowered(host, std::string_view(keys_).substr(slot.key_offset, slot.key_size)))
      return &slot;
  }
}

bool BlockerEngine::has_host(std::string_view host) const {
  const Slot* slot = find(hash_key(host), host);
  return slot && slot->is_host;
}

const std::vector<std::string>* BlockerEngine::path_prefixes(std::string_view host) const {
  const Slot* slot = find(hash_key(host), host);
  if (!slot || slot->path_list < 0) return nullptr;
  return &path_lists_[static_cast<std::size_t>(slot->path_list)];
}

bool BlockerEngine::slot_matches(const Slot& slot, std::string_view rest) const {
  if (slot.is_host) return true;
  if (slot.path_list < 0) return false;
  for (const auto& prefix : path_lists_[static_cast<std::size_t>(slot.path_list)])
    if (starts_with_ascii_nocase(rest, prefix)) return true;
  return false;
}

bool BlockerEngine::candidate_matches(const char* padded, std::size_t start, std::size_t size,
                                      std::string_view rest) const {
  std::uint64_t hash = hash_padded(padded + start, size - start);
  if (!filter_may_hold(hash)) return false;
  const Slot* slot = find(hash, std::string_view(padded + start, size - start));
  return slot && slot_matches(*slot, rest);
}

bool BlockerEngine::matches(std::string_view host, std::string_view rest) const {
  // The candidates are the host and each text after one of its dots; which
  // one matches does not change the answer, so they are tried in any order.
  if (host.empty()) return false;
  if (host.size() > kShortKey) {
    std::string padded = padded_lower(host);
    for (std::size_t start = 0; start < host.size(); ++start)
      if ((start == 0 || padded[start - 1] == '.') &&
          candidate_matches(padded.data(), start, host.size(), rest))
        return true;
    return false;
  }

  // Zeros after the host make every candidate's 32-byte window hashable in place.
  alignas(16) char padded[2 * kShortKey] = {};
  std::memcpy(padded, host.data(), host.size());
  byte_blocks::lower_ascii(padded);
  std::uint64_t in_host = (std::uint64_t{1} << host.size()) - 1;
  std::uint64_t starts = ((std::uint64_t{byte_blocks::mask_of(padded, '.')} << 1) | 1) & in_host;

  // All hashes first and their filter words fetched together, so the
  // candidates' memory accesses overlap instead of queueing.
  std::array<std::uint64_t, kShortKey> hashes;
  std::array<std::uint8_t, kShortKey> offsets;
  std::size_t count = 0;
  for (; starts != 0; starts &= starts - 1) {
    auto start = static_cast<std::size_t>(std::countr_zero(starts));
    offsets[count] = static_cast<std::uint8_t>(start);
    hashes[count] = hash_padded(padded + start, host.size() - start);
    __builtin_prefetch(&filter_[(hashes[count] * kSpreadA) >> filter_shift_]);
    ++count;
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (!filter_may_hold(hashes[i])) continue;
    std::string_view candidate(padded + offsets[i], host.size() - offsets[i]);
    const Slot* slot = find(hashes[i], candidate);
    if (slot && slot_matches(*slot, rest)) return true;
  }
  return false;
}

std::shared_ptr<const BlockerEngine> build_blocker_engine(std::span<const std::string> entries) {
  return std::make_shared<const BlockerEngine>(entries);
}

bool should_block_request(const BlockerEngine& engine, std::string_view request_url,
                          std::string_view page_url) {
  auto request = find_url_host(request_url);
  if (!request || !engine.matches(request->host, request->rest)) return false;
  auto page = find_url_host(page_url);
  if (!page) return true;
  HostBuffer request_host, page_host;
  return site_of_host(page_host.lowered(page->host)) != site_of_host(request_host.lowered(request->host));
}

}  // namespace velmorin
