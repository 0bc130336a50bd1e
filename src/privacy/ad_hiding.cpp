/*
 * Builds the style sheet that hides listed elements on a host's pages, and the script that puts it
 * into a document. A lookup reads the profile's JSON map through a per-thread cache, then gathers
 * selectors for the host and its parent domains. Running the script again replaces the earlier
 * sheet's text.
 */
#include "privacy/ad_hiding.h"

#include "base/files.h"
#include "base/json.h"
#include "base/unicode.h"
#include "privacy/list_files.h"

namespace velmorin {
namespace {

HidingMap read_hiding_map(const std::filesystem::path& file) {
  auto text = read_file(file, kDefaultReadCap, LinkPolicy::Refuse);
  if (!text || !is_valid_utf8(*text)) return {};
  auto map = parse_hiding_map_json(*text);
  return map ? std::move(*map) : HidingMap{};
}

}  // namespace

// For ads.news.example.com. the trailing dot goes, then ads.news.example.com, news.example.com and
// example.com each add their rules; com is not tried.
std::optional<std::string> build_hiding_css(const HidingMap& map, std::string_view host) {
  while (!host.empty() && host.back() == '.') host.remove_suffix(1);
  std::string css;
  std::string_view candidate = host;
  while (true) {
    if (auto found = map.find(candidate); found != map.end())
      for (const auto& selector : found->second) {
        // Each selector gets its own rule, since a browser drops a whole rule over one invalid
        // selector in its list.
        css += selector;
        css += "{display:none!important}\n";
      }
    auto dot = candidate.find('.');
    if (dot == std::string_view::npos) break;
    candidate.remove_prefix(dot + 1);
    // A single label (the top-level label) is never looked up.
    if (candidate.find('.') == std::string_view::npos) break;
  }
  if (css.empty()) return std::nullopt;
  return css;
}

std::string_view hiding_style_function() {
  return "(function(c){var s=document.getElementById(\"__vl_hide\");"
         "if(!s){s=document.createElement(\"style\");s.id=\"__vl_hide\";"
         "(document.head||document.documentElement).appendChild(s);}"
         "s.textContent=c;})";
}

std::string build_hiding_style_script(std::string_view css) {
  std::string literal = write_json_compact(JsonValue(to_valid_utf8(css)));
  return std::string(hiding_style_function()) + "(" + literal + ");";
}

std::optional<std::string> HidingCache::css_for_host(const std::filesystem::path& file,
                                                     std::string_view host) {
  // Only the path is compared, so an edited file, or the empty map of a failed read, is not read
  // again before a reset.
  if (!map_ || file_ != file) {
    map_ = read_hiding_map(file);
    file_ = file;
  }
  return build_hiding_css(*map_, host);
}

namespace {
thread_local HidingCache ui_thread_hiding_cache;
}  // namespace

std::optional<std::string> hiding_css_for_host(const std::filesystem::path& profile_dir,
                                               std::string_view host) {
  return ui_thread_hiding_cache.css_for_host(ad_hiding_path(profile_dir), host);
}

// Reaches the calling thread's cache alone.
void reset_hiding_map() {
  ui_thread_hiding_cache.reset();
}

}  // namespace velmorin
