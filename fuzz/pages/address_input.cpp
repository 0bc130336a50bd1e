// Address-bar text and tab addresses, which users paste and pages choose:
// whatever the text, the classification only ever asks to load an http,
// https or file address, and every text it hands on is a piece of the input,
// so valid UTF-8 stays valid. Titles, icons and origins keep the same promises.
#include "pages/address_input.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "base/unicode.h"
#include "pages/tab_titles.h"
#include "pages/url_origin.h"

namespace {

using namespace velmorin;

// Aborting makes the fuzzer keep the input as a failure, and unlike assert it still works when
// NDEBUG is set.
void require(bool holds) {
  if (!holds) std::abort();
}

// The loop header has no step because next_code_point moves pos past the character it reads.
bool has_blank(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();)
    if (is_unicode_whitespace(next_code_point(text, pos))) return true;
  return false;
}

bool is_trimmed_nonempty(std::string_view text) {
  return !text.empty() && trim_unicode_whitespace(text) == text;
}

// Checks the rules of whichever alternative the classifier chose. The UTF-8 checks apply only when
// the whole input was valid, since a piece of broken input may be broken too.
void check_input(const NavInput& input, std::string_view text, bool qev_first, bool valid) {
  const std::string lower = ascii_lower(text);
  // Both sides are lower-cased first, so a host handed on as "example.org" still counts as a piece
  // of "Example.ORG".
  auto from_input = [&](std::string_view part) { return lower.find(ascii_lower(part)) != std::string::npos; };
  if (const auto* about = std::get_if<nav_input::About>(&input)) {
    // An about address must already be in canonical form: canonicalizing it again changes nothing.
    require(canonical_about_url(about->url) == about->url);
  } else if (const auto* target = std::get_if<nav_input::QevAddress>(&input)) {
    require(!target->target.empty() && !target->target.ends_with('/') && from_input(target->target));
  } else if (const auto* url = std::get_if<nav_input::Url>(&input)) {
    require(starts_with_ascii_nocase(url->url, "http://") || starts_with_ascii_nocase(url->url, "https://") ||
            starts_with_ascii_nocase(url->url, "file://"));
    require(!valid || is_valid_utf8(url->url));
  } else if (const auto* host = std::get_if<nav_input::BareHost>(&input)) {
    // A bare host may come out only when qev_first is set; with it off, this alternative fails at
    // once.
    require(qev_first && looks_like_address(host->host) && !has_blank(host->host));
    require(!host->host.ends_with('/') && !host->host.starts_with('.'));
    require(!is_localhost_or_ipv4(host->host) && from_input(host->host));
  } else if (const auto* ask = std::get_if<nav_input::Ask>(&input)) {
    require(!ask->site.empty() && ascii_lower(ask->site) == ask->site && from_input(ask->site));
    // Colon is allowed for a port, so "example.org:8080" passes, while "example.org/a" fails at
    // the slash.
    require(ask->site.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-.:_") == std::string::npos);
    require(is_trimmed_nonempty(ask->question) && from_input(ask->question));
    require(!valid || is_valid_utf8(ask->question));
  } else if (const auto* name = std::get_if<nav_input::QevName>(&input)) {
    require(is_qev_name_label(name->name) && ascii_lower(name->name) == name->name);
  } else if (const auto* other = std::get_if<nav_input::Text>(&input)) {
    require(is_trimmed_nonempty(other->text) && from_input(other->text));
    require(!valid || is_valid_utf8(other->text));
  } else {
    require(trim_unicode_whitespace(text).empty() ||
            starts_with_ascii_nocase(trim_unicode_whitespace(text), "qev://"));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const bool valid = is_valid_utf8(text);
  for (const bool qev_first : {true, false})
    check_input(classify_address_input(text, qev_first), text, qev_first, valid);

  const std::string title = tab_title_for_url(text);
  require(!valid || is_valid_utf8(title));
  if (const auto icon = favicon_url_for(text)) {
    require(icon->starts_with("https://") && icon->ends_with("/favicon.ico"));
    // An "@" would turn the text before it into user info and so change the host, and a "?" or "#"
    // would move "/favicon.ico" out of the path.
    require(icon->find_first_of("@#?\\") == std::string::npos);
  }

  // The first line is an origin, the rest an address.
  const std::size_t newline = text.find('\n');
  if (newline != std::string_view::npos) {
    const std::string_view origin = text.substr(0, newline);
    const std::string_view url = text.substr(newline + 1);
    if (url_is_inside_origin(url, origin)) {
      require(url.starts_with(origin));
      require(url.size() == origin.size() ||
              std::string_view("/?#").find(url[origin.size()]) != std::string_view::npos ||
              origin.find("://") == std::string_view::npos);
    }
  }
  return 0;
}
