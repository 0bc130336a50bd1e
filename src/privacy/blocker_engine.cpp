#include "privacy/blocker_engine.h"

#include <bit>

#include "base/unicode.h"
#include "privacy/url_host.h"

namespace velmorin {
namespace {

constexpr std::uint64_t kHashSeed = 0xcbf29ce484222325ull;
constexpr std::uint64_t kHashPrime = 0x100000001b3ull;

inline unsigned char lower_byte(char c) {
  auto b = static_cast<unsigned char>(c);
  return (b >= 'A' && b <= 'Z') ? static_cast<unsigned char>(b | 0x20) : b;
}

// One step of the right-to-left hash; the state after the first byte of a
// suffix, finished by `finish_hash`, is that suffix's hash.
inline std::uint64_t hash_step(std::uint64_t state, char c) { return (state ^ lower_byte(c)) * kHashPrime; }

inline std::uint64_t finish_hash(std::uint64_t state) {
  state ^= state >> 33;
  state *= 0xff51afd7ed558ccdull;
  state ^= state >> 33;
  state *= 0xc4ceb9fe1a85ec53ull;
  state ^= state >> 33;
  return state;
}

std::uint64_t hash_host(std::string_view host) {
  std::uint64_t state = kHashSeed;
  for (std::size_t i = host.size(); i > 0; --i) state = hash_step(state, host[i - 1]);
  return finish_hash(state);
}

bool equals_lowered(std::string_view candidate, std::string_view lower_key) {
  if (candidate.size() != lower_key.size()) return false;
  for (std::size_t i = 0; i < candidate.size(); ++i)
    if (lower_byte(candidate[i]) != static_cast<unsigned char>(lower_key[i])) return false;
  return true;
}

}  // namespace

BlockerEngine::BlockerEngine(std::span<const std::string> entries) {
  if (entries.size() > kMaxBlockerEntries) entries = entries.first(kMaxBlockerEntries);

  std::size_t capacity = std::bit_ceil(std::max<std::size_t>(16, entries.size() * 2));
  slots_.resize(capacity);
  slot_mask_ = capacity - 1;
  // About sixteen filter bits per entry keep false hits near half a percent.
  std::size_t filter_bits = std::bit_ceil(std::max<std::size_t>(1024, entries.size() * 16));
  filter_.assign(filter_bits / 64, 0);
  filter_mask_ = filter_bits - 1;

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
    std::uint64_t hash = hash_host(key);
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
    filter_[(hash & filter_mask_) / 64] |= 1ull << (hash & 63);
    filter_[((hash >> 32) & filter_mask_) / 64] |= 1ull << ((hash >> 32) & 63);
  }
}

bool BlockerEngine::filter_may_hold(std::uint64_t hash) const {
  return (filter_[(hash & filter_mask_) / 64] >> (hash & 63) & 1) &&
         (filter_[((hash >> 32) & filter_mask_) / 64] >> ((hash >> 32) & 63) & 1);
}

BlockerEngine::Slot& BlockerEngine::find_or_insert(std::uint64_t hash, std::string_view key) {
  for (std::uint64_t i = hash & slot_mask_;; i = (i + 1) & slot_mask_) {
    Slot& slot = slots_[i];
    if (!slot.used) {
      slot.used = true;
      slot.hash = hash;
      slot.key_offset = static_cast<std::uint32_t>(keys_.size());
      slot.key_size = static_cast<std::uint32_t>(key.size());
      keys_.append(key);
      return slot;
    }
    if (slot.hash == hash && std::string_view(keys_).substr(slot.key_offset, slot.key_size) == key) return slot;
  }
}

const BlockerEngine::Slot* BlockerEngine::find(std::uint64_t hash, std::string_view host) const {
  for (std::uint64_t i = hash & slot_mask_;; i = (i + 1) & slot_mask_) {
    const Slot& slot = slots_[i];
    if (!slot.used) return nullptr;
    if (slot.hash == hash && equals_lowered(host, std::string_view(keys_).substr(slot.key_offset, slot.key_size)))
      return &slot;
  }
}

bool BlockerEngine::has_host(std::string_view host) const {
  const Slot* slot = find(hash_host(host), host);
  return slot && slot->is_host;
}

const std::vector<std::string>* BlockerEngine::path_prefixes(std::string_view host) const {
  const Slot* slot = find(hash_host(host), host);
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

bool BlockerEngine::matches(std::string_view host, std::string_view rest) const {
  // Every candidate (the host and each text after one of its dots) is a
  // suffix, so walking from the end hashes all of them in one pass. Which
  // candidate matches does not change the answer, so the order is free.
  std::uint64_t state = kHashSeed;
  for (std::size_t i = host.size(); i > 0; --i) {
    state = hash_step(state, host[i - 1]);
    if (i - 1 != 0 && host[i - 2] != '.') continue;
    std::uint64_t hash = finish_hash(state);
    if (!filter_may_hold(hash)) continue;
    const Slot* slot = find(hash, host.substr(i - 1));
    if (slot && slot_matches(*slot, rest)) return true;
  }
  return false;
}

std::shared_ptr<const BlockerEngine> build_blocker_engine(std::span<const std::string> entries) {
  return std::make_shared<const BlockerEngine>(entries);
}

bool should_block_request(const BlockerEngine& engine, std::string_view request_url, std::string_view page_url) {
  auto request = find_url_host(request_url);
  if (!request || !engine.matches(request->host, request->rest)) return false;
  auto page = find_url_host(page_url);
  if (!page) return true;
  std::string request_host = ascii_lower(request->host);
  std::string page_host = ascii_lower(page->host);
  return site_of_host(page_host) != site_of_host(request_host);
}

}  // namespace velmorin
