// The element hiding rules of a downloaded list, their file form written and
// read back, and the raw input read as that file.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/unicode.h"
#include "privacy/ad_hiding.h"
#include "privacy/filter_list.h"
#include "privacy/hiding_map.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  auto rules = velmorin::parse_hiding_rules(text);
  auto round_trip = velmorin::parse_hiding_map_json(velmorin::write_hiding_map_json(rules));
  // Equal sizes show that no domain was lost or folded into another on the way through the file
  // form.
  if (!round_trip || round_trip->size() != rules.size()) std::abort();
  for (const auto& [domain, selectors] : rules) {
    if (selectors.empty() || selectors.size() > velmorin::kMaxSelectorsPerDomain) std::abort();
    const auto& read = round_trip->at(domain);
    // Selectors are compared in their valid UTF-8 form, because the JSON text cannot carry broken
    // bytes unchanged. If fewer selectors came back than were written, at() throws and ends the
    // run.
    for (std::size_t i = 0; i < selectors.size(); ++i)
      if (read.at(i) != velmorin::to_valid_utf8(selectors[i])) std::abort();
    (void)velmorin::build_hiding_css(rules, "www." + domain);
  }

  // Here the input skips the rule parser, so the CSS and script builders meet maps that
  // parse_hiding_rules might never produce.
  if (auto map = velmorin::parse_hiding_map_json(text))
    for (const auto& [domain, selectors] : *map)
      if (auto css = velmorin::build_hiding_css(*map, domain))
        (void)velmorin::build_hiding_style_script(*css);
  return 0;
}
