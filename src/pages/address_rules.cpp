/*
 * Works out from the text of an address what typed input stands for, which title a tab falls back
 * on and where its icon would be. One table of internal pages serves both the about: lookup and
 * the titles. Titles and icons split web addresses the same way, authority first and host second,
 * so both drop user information and port.
 */
#include "pages/address_rules.h"

#include <array>

#include "base/unicode.h"
#include "profile/file_urls.h"

namespace velmorin {

namespace {

struct InternalPage {
  std::string_view url;
  std::string_view title;
};

// The about:blank row is there for tab_title_for_url; canonical_about_url answers about:newtab for
// that address before it reaches the table.
constexpr std::array<InternalPage, 10> kInternalPages{{
    {"about:newtab", "New tab"},
    {"about:settings", "Settings"},
    {"about:history", "History"},
    {"about:bookmarks", "Bookmarks"},
    {"about:downloads", "Downloads"},
    {"about:account", "Account"},
    {"about:shortcuts", "Keyboard shortcuts"},
    {"about:audit", "Audit log"},
    {"about:version", "About Velmorin"},
    {"about:blank", "New tab"},
}};

// The authority of an address with a scheme: up to the first "/", "?" or "#".
std::string_view authority_of(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return {};
  const std::string_view rest = url.substr(scheme_end + 3);
  return rest.substr(0, rest.find_first_of("/?#"));
}

// The host of an authority: user information and port dropped.
std::string_view host_of(std::string_view authority) {
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  // A bracketed IPv6 host has colons of its own, so the cut is at "]": "[::1]:80" gives "[::1]".
  // Without a "]", npos + 1 wraps to 0 and the host is empty.
  if (authority.starts_with('[')) return authority.substr(0, authority.find(']') + 1);
  return authority.substr(0, authority.find(':'));
}

}  // namespace

std::optional<std::string> canonical_about_url(std::string_view text) {
  const std::string lower = ascii_lower(trim_unicode_whitespace(text));
  if (lower == "about:home" || lower == "about:blank") return std::string("about:newtab");
  if (lower == "about:preferences") return std::string("about:settings");
  if (lower == "about:velmorin") return std::string("about:version");
  for (const InternalPage& page : kInternalPages)
    if (page.url == lower && page.url != "about:blank") return std::string(page.url);
  return std::nullopt;
}

AddressInput classify_address_input(std::string_view text, bool) {
  const std::string_view trimmed = trim_unicode_whitespace(text);
  if (trimmed.empty()) return {AddressInput::Empty, {}};
  if (auto about = canonical_about_url(trimmed)) return {AddressInput::About, *about};
  if (starts_with_ascii_nocase(trimmed, "http://") || starts_with_ascii_nocase(trimmed, "https://") ||
      starts_with_ascii_nocase(trimmed, "file:"))
    return {AddressInput::Url, std::string(trimmed)};
  const bool looks_like_host =
      trimmed.find_first_of(" \t") == std::string_view::npos &&
      (trimmed.find('.') != std::string_view::npos || trimmed.starts_with("localhost"));
  if (looks_like_host) {
    const bool local = trimmed.starts_with("localhost") || trimmed.starts_with("127.");
    return {AddressInput::Url, std::string(local ? "http://" : "https://") + std::string(trimmed)};
  }
  return {AddressInput::Other, std::string(trimmed)};
}

std::string tab_title_for_url(std::string_view url) {
  for (const InternalPage& page : kInternalPages)
    if (page.url == url) return std::string(page.title);
  if (url.empty()) return "New tab";
  if (url.starts_with("http://") || url.starts_with("https://")) {
    const std::string_view host = host_of(authority_of(url));
    if (!host.empty()) return std::string(host);
  }
  if (url.starts_with("qev://")) {
    std::string_view target = url.substr(6);
    while (target.ends_with('/')) target.remove_suffix(1);
    if (!target.empty()) return std::string(target);
  }
  if (is_file_url(url))
    if (auto name = file_url_file_name(url)) return *name;
  return std::string(url);
}

std::string favicon_url_for(std::string_view url) {
  if (!(url.starts_with("http://") || url.starts_with("https://") || url.starts_with("qev://"))) return {};
  const std::string_view host = host_of(authority_of(url));
  if (host.find('.') == std::string_view::npos) return {};
  return "https://" + std::string(host) + "/favicon.ico";
}

}  // namespace velmorin
