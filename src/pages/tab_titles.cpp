#include "pages/tab_titles.h"

#include <array>

#include "profile/file_urls.h"

namespace velmorin {

namespace {

struct FixedTitle {
  std::string_view url;
  std::string_view title;
};

constexpr std::array<FixedTitle, 10> kFixedTitles{{
    {"", "New tab"},
    {"about:newtab", "New tab"},
    {"about:audit", "What Velmorin sent"},
    {"about:version", "About Velmorin"},
    {"about:history", "History"},
    {"about:account", "Account"},
    {"about:settings", "Settings"},
    {"about:bookmarks", "Bookmarks"},
    {"about:downloads", "Downloads"},
    {"about:shortcuts", "Keyboard shortcuts"},
}};

// The host (with its port) of the text after "scheme://". The authority ends
// at "/", "?", "#" or "\" (which engines read as "/"), so that a fragment such
// as "#@bank.example" cannot pose as the host; user information is dropped so
// that a password in an address is never shown or sent for an icon.
std::string_view host_and_port(std::string_view after_scheme) {
  std::string_view authority = after_scheme.substr(0, after_scheme.find_first_of("/?#\\"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  return authority;
}

// The text after "http://" or "https://" (exact case), or none.
std::optional<std::string_view> after_web_scheme(std::string_view url) {
  for (const std::string_view scheme : {"https://", "http://"})
    if (url.starts_with(scheme)) return url.substr(scheme.size());
  return std::nullopt;
}

}  // namespace

std::string tab_title_for_url(std::string_view url) {
  if (url.starts_with("qev://")) {
    std::string_view target = url.substr(6);
    while (target.ends_with('/')) target.remove_suffix(1);
    return std::string(target);
  }
  if (const auto rest = after_web_scheme(url)) return std::string(host_and_port(*rest));
  if (is_file_url(url))
    if (auto name = file_url_file_name(url)) return std::move(*name);
  for (const FixedTitle& fixed : kFixedTitles)
    if (fixed.url == url) return std::string(fixed.title);
  if (url.starts_with("data:")) return "New tab";
  return std::string(url);
}

std::optional<std::string> favicon_url_for(std::string_view url) {
  std::optional<std::string_view> rest = after_web_scheme(url);
  if (!rest && url.starts_with("qev://")) rest = url.substr(6);
  if (!rest) return std::nullopt;
  const std::string_view host = host_and_port(*rest);
  if (host.find('.') == std::string_view::npos) return std::nullopt;
  return "https://" + std::string(host) + "/favicon.ico";
}

}  // namespace velmorin
