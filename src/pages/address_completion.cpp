#include "pages/address_completion.h"

#include "base/unicode.h"

namespace velmorin {

namespace {

std::string_view trim_leading_whitespace(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t next = pos;
    if (!is_unicode_whitespace(next_code_point(text, next))) break;
    pos = next;
  }
  return text.substr(pos);
}

// The address as the user would type it: no web scheme, no "www." after one.
// Other schemes stay, so "file:" addresses complete only when typed as such.
std::string_view cut_scheme(std::string_view address) {
  for (std::string_view scheme : {"https://", "http://", "qev://"}) {
    if (!address.starts_with(scheme)) continue;
    address.remove_prefix(scheme.size());
    // Case-sensitive on purpose: a stored "WWW." is part of the host as written.
    if (address.starts_with("www.") && address.size() - 4 >= 4) address.remove_prefix(4);
    return address;
  }
  return address;
}

}  // namespace

std::optional<std::string_view> text_to_complete(std::string_view text) {
  const std::string_view typed = trim_leading_whitespace(text);
  if (typed.size() < 2 || typed.find(' ') != std::string_view::npos ||
      typed.find("://") != std::string_view::npos)
    return std::nullopt;
  return typed;
}

std::optional<std::string> complete_from_address(std::string_view typed, std::string_view address) {
  if (address.starts_with("about:")) return std::nullopt;
  std::string_view source = cut_scheme(address);
  if (!starts_with_ascii_nocase(source, typed)) return std::nullopt;
  if (typed.find('/') != std::string_view::npos) {
    while (source.ends_with('/')) source.remove_suffix(1);
  } else {
    source = source.substr(0, source.find('/'));
  }
  if (source.size() <= typed.size()) return std::nullopt;
  std::string completion(typed);
  completion += source.substr(typed.size());
  return completion;
}

}  // namespace velmorin
