#pragma once
// Memory for secrets: key seeds, agent replies, user names, passwords and
// one-time codes. Everything here is overwritten with zeros, over the whole
// allocation, before the memory goes back to the heap, so a freed password
// cannot be found later in a core dump or reused memory.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/wiping_allocator.h"

namespace velmorin {

// A text whose memory is wiped when released: the heap block through the
// allocator, and the short-string buffer inside the object by the destructor.
class SecretString {
 public:
  using Storage = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;

  SecretString() = default;
  explicit SecretString(std::string_view text) : text_(text.data(), text.size()) {}
  SecretString(const SecretString&) = default;
  SecretString(SecretString&& other) noexcept : text_(std::move(other.text_)) { other.clear(); }
  SecretString& operator=(const SecretString& other) {
    if (this != &other) {
      clear();
      text_ = other.text_;
    }
    return *this;
  }
  SecretString& operator=(SecretString&& other) noexcept {
    if (this != &other) {
      clear();
      text_ = std::move(other.text_);
      other.clear();
    }
    return *this;
  }
  ~SecretString() {
    clear();
    // The short-string buffer lives inside the object and may still hold
    // bytes from before the text moved to the heap: wipe the object itself.
    text_.~Storage();
    wipe_memory(static_cast<void*>(&text_), sizeof(text_));
    ::new (static_cast<void*>(&text_)) Storage();
  }

  std::string_view view() const { return text_; }
  const char* data() const { return text_.data(); }
  std::size_t size() const { return text_.size(); }
  bool empty() const { return text_.empty(); }
  void reserve(std::size_t n) { text_.reserve(n); }
  void push_back(char c) { text_.push_back(c); }
  void append(std::string_view more) { text_.append(more.data(), more.size()); }
  // Wipes the whole buffer (not only the used part) and empties the text.
  void clear() noexcept {
    wipe_memory(text_.data(), text_.capacity());
    text_.clear();
  }

  friend bool operator==(const SecretString& a, const SecretString& b) { return a.view() == b.view(); }
  friend bool operator==(const SecretString& a, std::string_view b) { return a.view() == b; }

 private:
  Storage text_;
};

// Wipes a plain string over its whole buffer and empties it, for texts that
// must pass through a std::string (a script that carries a password to a page).
void wipe_string(std::string& text) noexcept;

// Two lower-case hex digits per byte, into wiped memory.
SecretString secret_hex_lower(std::span<const std::uint8_t> bytes);
// Hex text (either case) to bytes; none for an odd length or a non-hex digit.
// Nothing decoded is left behind on failure.
bool decode_secret_hex(std::string_view text, SecretBytes& out);

}  // namespace velmorin
