#pragma once
// Cosmetic ad hiding: the style sheet that hides a site's ad boxes, built
// from `ad-hiding.json`, and the page script that installs it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "privacy/hiding_map.h"

namespace velmorin {

// The rules of the host and then of each parent domain that still holds a
// dot, each selector followed by "{display:none!important}" and a line feed;
// none when no rule applies.
std::optional<std::string> build_hiding_css(const HidingMap& map, std::string_view host);

// A page script that puts the CSS into the page's one style element with the
// id "__vl_hide" (made on first use), replacing what an earlier run put there.
std::string build_hiding_style_script(std::string_view css);
// The function expression of that script, to be called with the CSS text.
std::string_view hiding_style_function();

// The hiding rules read once from the file and kept until reset, or until
// rules of another file are asked for. A missing, unreadable or broken file
// counts as no rules until then.
class HidingCache {
 public:
  std::optional<std::string> css_for_host(const std::filesystem::path& file, std::string_view host);
  void reset() { map_.reset(); }
  bool loaded() const { return map_.has_value(); }

 private:
  std::filesystem::path file_;  // whose rules `map_` holds
  std::optional<HidingMap> map_;
};

// The UI thread's cache over `ad-hiding.json` in the profile folder.
std::optional<std::string> hiding_css_for_host(const std::filesystem::path& profile_dir,
                                               std::string_view host);
// Forgets the cached rules, so the next page reads the file again (after a list update).
void reset_hiding_map();

}  // namespace velmorin
