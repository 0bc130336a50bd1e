#include "privacy/hiding_map.h"

#include "base/json.h"

namespace velmorin {

std::string write_hiding_map_json(const HidingMap& map) {
  JsonMap object = JsonMap::object();
  for (const auto& [domain, selectors] : map) object[domain] = selectors;
  return write_json_compact(object);
}

Result<HidingMap> parse_hiding_map_json(std::string_view text) {
  // The file is ours but read back from disk: a generous size cap, and the
  // value must be exactly an object of string arrays.
  auto value = VELMORIN_TRY(parse_json_strict(text, JsonLimits{.max_depth = 3, .max_bytes = 64u << 20}));
  if (!value.is_object()) return fail("the hiding rules are not a JSON object", ErrorKind::Decode);

  HidingMap map;
  std::string problem;
  for_each_member(value, [&](const std::string& domain, const JsonValue& selectors) {
    if (!problem.empty()) return;
    if (!selectors.is_array()) {
      problem = "the rules of " + domain + " are not an array";
      return;
    }
    std::vector<std::string> list;
    list.reserve(selectors.size());
    for (const auto& selector : selectors) {
      if (!selector.is_string()) {
        problem = "a rule of " + domain + " is not a string";
        return;
      }
      list.push_back(selector.get<std::string>());
    }
    map[domain] = std::move(list);
  });
  if (!problem.empty()) return fail(std::move(problem), ErrorKind::Decode);
  return map;
}

}  // namespace velmorin
