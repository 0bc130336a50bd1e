#include "platform/gtk/socket_filter_rules.h"

namespace velmorin {
namespace {

// A literal for the engine's URL pattern (a small regular-expression
// language), itself inside a JSON string: everything but letters, digits and
// "-" is escaped, and the backslash is written twice for JSON.
std::string pattern_literal(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    if (plain) {
      out += c;
    } else if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20 ||
               static_cast<unsigned char>(c) >= 0x7f) {
      return {};  // cannot be matched literally: such an entry is left out
    } else {
      out += "\\\\";
      out += c;
    }
  }
  return out;
}

void add_rule(std::string& list, const std::string& url_filter) {
  if (list.size() > 1) list += ',';
  list += R"({"trigger":{"url-filter":")";
  list += url_filter;
  list += R"(","resource-type":["websocket"],"load-type":["third-party"]},"action":{"type":"block"}})";
}

// The scheme, then user information or subdomains, then the host itself.
constexpr char kHostStart[] = "^wss?://([^/]*[.@])?";

}  // namespace

std::string socket_filter_rule_list(const RequestFilterRules& rules) {
  std::string list = "[";
  for (const auto& host : rules.hosts) {
    const std::string literal = pattern_literal(host);
    if (!literal.empty()) add_rule(list, kHostStart + literal + "[:/]");
  }
  for (const auto& [host, prefix] : rules.path_rules) {
    const std::string host_literal = pattern_literal(host);
    const std::string path_literal = pattern_literal(prefix);
    if (!host_literal.empty() && !path_literal.empty())
      add_rule(list, kHostStart + host_literal + "(:[0-9]+)?" + path_literal);
  }
  list += ']';
  return list;
}

}  // namespace velmorin
