// The wire form of the request-filter rules between the UI process and the
// page processes.

#include "platform/request_filter.h"

#include <algorithm>

namespace velmorin {
namespace {

// The cast matters where char is signed: without it the bytes of non-ASCII UTF-8 text would be
// negative and count as control characters.
bool has_unsafe_character(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; });
}

}  // namespace

std::string encode_request_filter_rules(const RequestFilterRules& rules) {
  std::string out;
  for (const auto& host : rules.hosts) {
    // A slash inside a host would make the decoder split the line there and read a path rule.
    if (host.empty() || has_unsafe_character(host) || host.find('/') != std::string::npos) continue;
    out += host;
    out += '\n';
  }
  for (const auto& [host, prefix] : rules.path_rules) {
    // The prefix's leading slash is the only separator on the line, so "pixel.test" and "/tr"
    // travel as "pixel.test/tr".
    if (host.empty() || prefix.empty() || prefix.front() != '/' || has_unsafe_character(host) ||
        has_unsafe_character(prefix) || host.find('/') != std::string::npos) {
      continue;
    }
    out += host;
    out += prefix;
    out += '\n';
  }
  return out;
}

RequestFilterRules decode_request_filter_rules(std::string_view text) {
  RequestFilterRules rules;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a newline is still read; emptying the text then ends the loop.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.empty()) continue;
    if (const auto slash = line.find('/'); slash != std::string_view::npos) {
      if (slash == 0) continue;
      // The slash stays with the prefix, which restores the pair as it was encoded.
      rules.path_rules.emplace_back(std::string(line.substr(0, slash)), std::string(line.substr(slash)));
    } else {
      rules.hosts.emplace_back(line);
    }
  }
  return rules;
}

}  // namespace velmorin
