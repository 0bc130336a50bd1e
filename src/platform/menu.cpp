/*
 * Passes chosen ids between threads through a mutex-guarded queue, and rewrites a shortcut's
 * display text in the toolkit's syntax. Pushing appends an id and wakes one waiter; both readers
 * take from the front, so ids leave in the order they came. Closing refuses later ids but leaves
 * the queued ones to be read. The shortcut conversion shares no state with the queue: it strips
 * modifiers from the left, then looks up what remains as one key.
 */
#include "platform/menu.h"

#include <utility>

namespace velmorin {

void MenuChannel::push(std::string id) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    ids_.push_back(std::move(id));
  }
  ready_.notify_one();
}

std::optional<std::string> MenuChannel::wait_next() {
  std::unique_lock lock(mutex_);
  // The predicate is tested under the lock before sleeping, so a push or close made before this
  // call is not missed, and a spurious wake-up goes back to waiting.
  ready_.wait(lock, [this] { return closed_ || !ids_.empty(); });
  // Empty here means closed as well, because the wait ends on nothing else.
  if (ids_.empty()) return std::nullopt;
  std::string id = std::move(ids_.front());
  ids_.pop_front();
  return id;
}

std::optional<std::string> MenuChannel::try_next() {
  std::lock_guard lock(mutex_);
  if (ids_.empty()) return std::nullopt;
  std::string id = std::move(ids_.front());
  ids_.pop_front();
  return id;
}

void MenuChannel::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  ready_.notify_all();
}

namespace {

// Key names of the toolkit for the punctuation keys a shortcut may show.
std::optional<std::string> key_name(std::string_view key) {
  static const std::pair<std::string_view, std::string_view> kPunctuation[] = {
      {"=", "equal"},     {"-", "minus"},      {",", "comma"},       {"/", "slash"},        {".", "period"},
      {";", "semicolon"}, {"'", "apostrophe"}, {"[", "bracketleft"}, {"]", "bracketright"}, {"+", "plus"},
  };
  if (key.size() == 1) {
    const char c = key.front();
    if (c >= 'A' && c <= 'Z') return std::string(1, static_cast<char>(c - 'A' + 'a'));
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return std::string(1, c);
    for (const auto& [shown, name] : kPunctuation) {
      if (shown == key) return std::string(name);
    }
    return std::nullopt;
  }
  if (key.size() >= 2 && key.size() <= 3 && key.front() == 'F') {
    const std::string_view digits = key.substr(1);
    int n = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      // At most two digits get here, so n stays below 100: "F12" gives 1, then 12.
      n = n * 10 + (c - '0');
    }
    if (n >= 1 && n <= 24) return std::string(key);
  }
  static const std::string_view kNamed[] = {"Escape", "Delete", "Home", "End", "Tab"};
  for (auto name : kNamed) {
    if (name == key) return std::string(key);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> accelerator_to_toolkit(std::string_view shown) {
  if (shown.empty()) return std::nullopt;
  std::string modifiers;
  std::string_view rest = shown;
  // "Ctrl+-" and "Ctrl++" end in a key that is itself a sign: the key is what
  // follows the last modifier's "+".
  static const std::pair<std::string_view, std::string_view> kModifiers[] = {
      {"Ctrl+", "<Control>"}, {"Shift+", "<Shift>"}, {"Alt+", "<Alt>"}, {"Super+", "<Super>"}};
  bool matched = true;
  while (matched) {
    matched = false;
    for (const auto& [prefix, toolkit] : kModifiers) {
      // The strict size comparison leaves at least one character for the key: "Ctrl++" loses
      // "Ctrl+" and the remaining "+" gives "<Control>plus", while a bare "Ctrl+" is not stripped
      // and names no key.
      if (rest.size() > prefix.size() && rest.starts_with(prefix)) {
        modifiers += toolkit;
        rest.remove_prefix(prefix.size());
        matched = true;
      }
    }
  }
  const auto key = key_name(rest);
  if (!key) return std::nullopt;
  return modifiers + *key;
}

}  // namespace velmorin
