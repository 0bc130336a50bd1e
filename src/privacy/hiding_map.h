#pragma once
// The cosmetic hiding rules: for each domain, the CSS selectors of the
// elements to hide there, and their file form `ad-hiding.json`.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace velmorin {

// Domain -> selectors in the order first met. Keys sort by bytes, which is
// the member order of the file.
using HidingMap = std::map<std::string, std::vector<std::string>, std::less<>>;

// One compact JSON object, members in ascending byte order; ill-formed
// UTF-8 in a selector is replaced, never refused.
std::string write_hiding_map_json(const HidingMap& map);

// Any JSON object whose member values are arrays of strings; a later
// repeated member replaces an earlier one.
Result<HidingMap> parse_hiding_map_json(std::string_view text);

}  // namespace velmorin
