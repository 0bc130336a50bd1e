#include "privacy/url_host.h"

#include <array>
#include <bit>
#include <cstring>

#include "base/unicode.h"
#include "privacy/byte_blocks.h"

namespace velmorin {
namespace {

bool is_scheme_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
         c == '.';
}

// Second labels that, under a two-letter country label, belong to the public suffix.
constexpr std::array<std::string_view, 16> kSecondLevelSuffixes = {"com", "edu", "gob", "gov", "ltd", "mil",
                                                                   "net", "nic", "org", "plc", "sch", "ac",
                                                                   "co",  "go",  "ne",  "or"};

// The 32 bytes of `text` from `pos`, or a copy padded with `pad` near its end.
const char* load_block(std::string_view text, std::size_t pos, char (&copy)[byte_blocks::kBlock], char pad) {
  std::size_t available = text.size() - pos;
  if (available >= byte_blocks::kBlock) return text.data() + pos;
  std::memcpy(copy, text.data() + pos, available);
  std::memset(copy + available, pad, byte_blocks::kBlock - available);
  return copy;
}

// The first `byte` in [from, to), or `to`.
std::size_t find_byte(std::string_view text, std::size_t from, std::size_t to, char byte) {
  while (from < to) {
    char copy[byte_blocks::kBlock];
    std::uint32_t found = byte_blocks::mask_of(load_block(text, from, copy, byte), byte);
    if (to - from < byte_blocks::kBlock) found &= (std::uint32_t{1} << (to - from)) - 1;
    if (found) return from + static_cast<std::size_t>(std::countr_zero(found));
    from += byte_blocks::kBlock;
  }
  return to;
}

}  // namespace

std::optional<UrlHostView> find_url_host(std::string_view url) {
  // Every request of every tab comes through here, so the common schemes
  // are recognised at once and the authority is scanned in 32-byte blocks.
  const std::size_t size = url.size();
  std::size_t scheme_end = 0;
  if (url.starts_with("https://")) {
    scheme_end = 5;
  } else if (url.starts_with("http://")) {
    scheme_end = 4;
  } else {
    while (scheme_end < size && is_scheme_char(url[scheme_end])) ++scheme_end;
    // The scheme ends at the first other character; the URL has a host only
    // when that character starts the first "://" (an earlier one would have
    // put a character that is not allowed into the scheme).
    if (scheme_end == 0 || size - scheme_end < 3 || url.substr(scheme_end, 3) != "://") return std::nullopt;
  }

  // The authority ends at the first "/", "?" or "#"; its last "@" ends the user information.
  std::size_t host_start = scheme_end + 3;
  std::size_t end = host_start;
  while (true) {
    char copy[byte_blocks::kBlock];
    const char* block = load_block(url, end, copy, '/');  // the end of the URL ends the authority too
    std::uint32_t stops = byte_blocks::mask_of(block, '/') | byte_blocks::mask_of(block, '?') |
                          byte_blocks::mask_of(block, '#');
    std::uint32_t ats = byte_blocks::mask_of(block, '@');
    if (stops) ats &= (stops & (~stops + 1)) - 1;  // only those before the stop
    if (ats) host_start = end + (31 - static_cast<std::size_t>(std::countl_zero(ats))) + 1;
    if (stops) {
      end += static_cast<std::size_t>(std::countr_zero(stops));
      break;
    }
    end += byte_blocks::kBlock;
  }

  std::size_t host_end = 0;
  if (host_start < end && url[host_start] == '[') {
    ++host_start;
    host_end = find_byte(url, host_start, end, ']');
  } else {
    host_end = find_byte(url, host_start, end, ':');
  }
  while (host_end > host_start && url[host_end - 1] == '.') --host_end;
  if (host_end <= host_start) return std::nullopt;
  return UrlHostView{url.substr(host_start, host_end - host_start), url.substr(end)};
}

std::optional<UrlHost> request_url_host(std::string_view url) {
  auto found = find_url_host(url);
  if (!found) return std::nullopt;
  return UrlHost{ascii_lower(found->host), std::string(found->rest)};
}

bool is_dotted_decimal_ipv4(std::string_view host) {
  int parts = 0;
  std::size_t pos = 0;
  while (true) {
    std::size_t start = pos;
    unsigned value = 0;
    while (pos < host.size() && host[pos] >= '0' && host[pos] <= '9' && pos - start < 4) {
      value = value * 10 + static_cast<unsigned>(host[pos] - '0');
      ++pos;
    }
    std::size_t digits = pos - start;
    if (digits == 0 || digits > 3 || value > 255) return false;
    if (digits > 1 && host[start] == '0') return false;
    ++parts;
    if (pos == host.size()) return parts == 4;
    if (host[pos] != '.' || parts == 4) return false;
    ++pos;
  }
}

std::string_view site_of_host(std::string_view host) {
  if (host.find(':') != std::string_view::npos) return host;
  if (host.size() <= 15 && is_dotted_decimal_ipv4(host)) return host;

  auto last_dot = host.rfind('.');
  if (last_dot == std::string_view::npos || last_dot == 0) return host;
  auto second_dot = host.rfind('.', last_dot - 1);
  if (second_dot == std::string_view::npos) return host;  // fewer than two dots

  std::string_view top = host.substr(last_dot + 1);
  std::string_view second = host.substr(second_dot + 1, last_dot - second_dot - 1);
  bool takes_third_label = false;
  if (top.size() == 2)
    for (auto suffix : kSecondLevelSuffixes)
      if (second == suffix) takes_third_label = true;
  if (!takes_third_label) return host.substr(second_dot + 1);
  if (second_dot == 0) return host;
  auto third_dot = host.rfind('.', second_dot - 1);
  if (third_dot == std::string_view::npos) return host;
  return host.substr(third_dot + 1);
}

}  // namespace velmorin
