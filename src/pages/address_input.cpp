/*
 * Sorts address-bar text into one NavInput alternative by trying the forms in a fixed order:
 * about: names, "@site question", explicit schemes, addresses without a scheme, then single
 * answers names. The first match wins, and Text takes whatever is left, so moving a step changes
 * what ambiguous input means. The helpers slice views of the caller's text, while the result owns
 * its strings and may outlive that text. No state is kept between calls.
 */
#include "pages/address_input.h"

#include <algorithm>
#include <array>

#include "base/unicode.h"

namespace velmorin {

namespace {

struct AboutName {
  std::string_view typed;
  std::string_view canonical;
};

// `typed` must be lower case, because canonical_about_url lowers the input before comparing.
// Several spellings may share a target: about:home and about:blank both give about:newtab.
constexpr std::array<AboutName, 13> kAboutNames{{
    {"about:newtab", "about:newtab"},
    {"about:home", "about:newtab"},
    {"about:blank", "about:newtab"},
    {"about:history", "about:history"},
    {"about:bookmarks", "about:bookmarks"},
    {"about:downloads", "about:downloads"},
    {"about:account", "about:account"},
    {"about:settings", "about:settings"},
    {"about:preferences", "about:settings"},
    {"about:shortcuts", "about:shortcuts"},
    {"about:audit", "about:audit"},
    {"about:version", "about:version"},
    {"about:velmorin", "about:version"},
}};

bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_ascii_alnum(char c) {
  return is_ascii_letter(c) || is_ascii_digit(c);
}

bool all_of(std::string_view text, bool (*accept)(char)) {
  return std::ranges::all_of(text, accept);
}

std::string_view without_trailing_slashes(std::string_view text) {
  while (text.ends_with('/')) text.remove_suffix(1);
  return text;
}

// The first Unicode white-space character: where it starts and where the text after it begins.
struct Blank {
  std::size_t start = std::string_view::npos;
  std::size_t end = std::string_view::npos;
};
Blank find_first_blank(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    // next_code_point moves `pos` past the character it reads, so the start is saved first. "a b"
    // gives {1, 2}; without white space both fields stay npos.
    const std::size_t start = pos;
    if (is_unicode_whitespace(next_code_point(text, pos))) return {start, pos};
  }
  return {};
}

// A decimal number from 0 to 255; leading zeros are allowed, so "0000255" is one.
bool is_decimal_octet(std::string_view label) {
  if (label.empty() || !all_of(label, is_ascii_digit)) return false;
  const std::size_t first_nonzero = label.find_first_not_of('0');
  if (first_nonzero == std::string_view::npos) return true;
  const std::string_view digits = label.substr(first_nonzero);
  // With leading zeros gone, more than three digits means a value over 255. Stopping here also
  // keeps `value` from overflowing on a long run of digits.
  if (digits.size() > 3) return false;
  int value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value <= 255;
}

bool is_dotted_ipv4(std::string_view host) {
  int labels = 0;
  while (true) {
    const std::size_t dot = host.find('.');
    // For the last label `dot` is npos and substr takes all that remains. "1.2.3" ends with three
    // labels and fails, "1.2.3." fails on its empty last label, and a fifth label ends the loop.
    if (++labels > 4 || !is_decimal_octet(host.substr(0, dot))) return false;
    if (dot == std::string_view::npos) return labels == 4;
    host.remove_prefix(dot + 1);
  }
}

bool is_host_char(char c) {
  return is_ascii_alnum(c) || c == '-' || c == '.';
}
bool is_site_char(char c) {
  return is_ascii_alnum(c) || c == '-' || c == '.' || c == ':' || c == '_';
}
bool is_label_char(char c) {
  return is_ascii_alnum(c) || c == '-';
}

// "@site question" with `text` trimmed and starting with "@"; none when any
// part of the form is missing or the site holds a character no site name has.
std::optional<nav_input::Ask> read_question_form(std::string_view text) {
  // `text` must not be empty, or substr(1) throws. "@Example.com/ how much?" splits at the blank
  // and gives site "example.com" and question "how much?".
  const std::string_view after_at = text.substr(1);
  const Blank blank = find_first_blank(after_at);
  if (blank.start == std::string_view::npos) return std::nullopt;
  std::string_view site = after_at.substr(0, blank.start);
  if (site.starts_with("qev://")) site.remove_prefix(6);
  site = without_trailing_slashes(site);
  if (site.empty() || !all_of(site, is_site_char)) return std::nullopt;
  const std::string_view question = trim_unicode_whitespace(after_at.substr(blank.end));
  if (question.empty()) return std::nullopt;
  return nav_input::Ask{ascii_lower(site), std::string(question)};
}

}  // namespace

std::optional<std::string_view> canonical_about_url(std::string_view text) {
  const std::string lower = ascii_lower(trim_unicode_whitespace(text));
  for (const AboutName& name : kAboutNames)
    if (name.typed == lower) return name.canonical;
  return std::nullopt;
}

bool looks_like_address(std::string_view text) {
  if (find_first_blank(text).start != std::string_view::npos) return false;
  if (text.starts_with('.') || text.find("..") != std::string_view::npos) return false;
  std::string_view host = text.substr(0, text.find('/'));
  if (const std::size_t colon = host.rfind(':'); colon != std::string_view::npos) {
    const std::string_view port = host.substr(colon + 1);
    // Only a suffix of digits counts as a port: "example.com:8080" becomes "example.com", while
    // "example.com:" keeps its colon and fails is_host_char below.
    if (!port.empty() && all_of(port, is_ascii_digit)) host = host.substr(0, colon);
  }
  if (equals_ascii_nocase(host, "localhost")) return true;
  if (host.find('.') == std::string_view::npos || !all_of(host, is_host_char)) return false;
  if (is_dotted_ipv4(host)) return true;
  const std::string_view last_label = host.substr(host.rfind('.') + 1);
  return last_label.size() >= 2 && all_of(last_label, is_ascii_letter);
}

bool is_localhost_or_ipv4(std::string_view text) {
  const std::string_view host = text.substr(0, text.find_first_of(":/"));
  return equals_ascii_nocase(host, "localhost") || is_dotted_ipv4(host);
}

bool is_qev_name_label(std::string_view text) {
  return !text.empty() && text.size() <= 63 && all_of(text, is_label_char) && !text.starts_with('-') &&
         !text.ends_with('-') && std::ranges::any_of(text, is_ascii_letter);
}

NavInput classify_address_input(std::string_view text, bool qev_first) {
  const std::string_view trimmed = trim_unicode_whitespace(text);
  if (trimmed.empty()) return nav_input::Empty{};
  if (const auto about = canonical_about_url(trimmed)) return nav_input::About{std::string(*about)};
  // An incomplete question such as "@site" falls through; the "@" fits none of the later forms, so
  // it ends as Text.
  if (trimmed.starts_with('@'))
    if (auto ask = read_question_form(trimmed)) return std::move(*ask);

  if (starts_with_ascii_nocase(trimmed, "qev://")) {
    const std::string_view target = without_trailing_slashes(trimmed.substr(6));
    if (target.empty()) return nav_input::Empty{};
    return nav_input::QevAddress{std::string(target)};
  }
  if (starts_with_ascii_nocase(trimmed, "http://") || starts_with_ascii_nocase(trimmed, "https://") ||
      starts_with_ascii_nocase(trimmed, "file://"))
    return nav_input::Url{std::string(trimmed)};

  if (looks_like_address(trimmed)) {
    const std::string_view address = without_trailing_slashes(trimmed);
    if (is_localhost_or_ipv4(address)) return nav_input::Url{"http://" + std::string(address)};
    if (qev_first) return nav_input::BareHost{std::string(address)};
    return nav_input::Url{"https://" + std::string(address)};
  }

  // At most one "/" is dropped: "shop/" can still be a name, but "shop//" keeps a slash, fails the
  // label test and stays Text.
  const std::string_view name = trimmed.ends_with('/') ? trimmed.substr(0, trimmed.size() - 1) : trimmed;
  if (is_qev_name_label(name)) return nav_input::QevName{ascii_lower(name)};
  return nav_input::Text{std::string(trimmed)};
}

}  // namespace velmorin
