// The engine and the URL reader are tuned for speed; this checks them against
// a plain model written straight from the rules, over many generated cases
// (short and long hosts, hosts near listed ones with and without a label
// boundary, letter case, ports, user information, brackets, trailing dots,
// path rules).

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "base/unicode.h"
#include "privacy/blocker_engine.h"
#include "privacy/url_host.h"

namespace velmorin {
namespace {

std::optional<std::pair<std::string, std::string>> model_url_host(std::string_view url) {
  auto separator = url.find("://");
  if (separator == std::string_view::npos || separator == 0) return std::nullopt;
  for (char c : url.substr(0, separator))
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'))
      return std::nullopt;
  std::string_view after = url.substr(separator + 3);
  auto end = after.find_first_of("/?#");
  std::string_view authority = after.substr(0, end);
  std::string rest(end == std::string_view::npos ? std::string_view{} : after.substr(end));
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
  std::string_view host;
  if (authority.starts_with('[')) {
    auto close = authority.find(']');
    host = authority.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
  } else {
    host = authority.substr(0, authority.find(':'));
  }
  while (!host.empty() && host.back() == '.') host.remove_suffix(1);
  if (host.empty()) return std::nullopt;
  return std::pair{ascii_lower(host), rest};
}

struct Model {
  std::set<std::string> hosts;
  std::map<std::string, std::vector<std::string>> path_rules;

  explicit Model(const std::vector<std::string>& entries) {
    for (const auto& raw : entries) {
      std::string entry = ascii_lower(trim_unicode_whitespace(raw));
      if (entry.empty()) continue;
      if (auto slash = entry.find('/'); slash != std::string::npos)
        path_rules[entry.substr(0, slash)].push_back(entry.substr(slash));
      else
        hosts.insert(entry);
    }
  }

  bool blocks(std::string_view request_url, std::string_view page_url) const {
    auto request = model_url_host(request_url);
    if (!request) return false;
    std::string_view candidate = request->first;
    bool matched = false;
    while (!matched) {
      if (hosts.contains(std::string(candidate))) matched = true;
      if (auto rules = path_rules.find(std::string(candidate)); !matched && rules != path_rules.end())
        for (const auto& prefix : rules->second)
          if (starts_with_ascii_nocase(request->second, prefix)) matched = true;
      if (matched) break;
      auto dot = candidate.find('.');
      if (dot == std::string_view::npos) return false;
      candidate.remove_prefix(dot + 1);
    }
    auto page = model_url_host(page_url);
    if (!page) return true;
    return site_of_host(page->first) != site_of_host(request->first);
  }
};

class Generator {
 public:
  std::string label() {
    static const std::vector<std::string> labels = {
        "a", "b", "ab", "x-y", "Trk", "co", "com", "uk", "9", "verylonglabelnameforthehashwindow", "mid"};
    return pick(labels);
  }
  std::string host() {
    std::string host = label();
    int extra = static_cast<int>(random_() % 5);
    for (int i = 0; i < extra; ++i) host = label() + "." + host;
    return host;
  }
  std::string entry() {
    std::string listed = host();
    listed_.push_back(listed);
    switch (random_() % 6) {
      case 0:
        return listed + "/" + pick(std::vector<std::string>{"tr", "Px", "", "a/b"});
      case 1:
        return "  " + listed + "\t";
      default:
        return listed;
    }
  }
  // A host near a listed one, on purpose: itself, a subdomain, or the listed
  // name glued to more text without a dot (a suffix that is not a label),
  // often past 32 bytes, where the engine takes its long-host path.
  std::string host_near_listed() {
    const std::string listed = pick(listed_);
    const std::string padding = random_() % 2 ? "verylonglabelnameforthehashwindow" : "";
    switch (random_() % 5) {
      case 0:
        return listed;
      case 1:
        return label() + "." + listed;
      case 2:
        return padding + label() + listed;
      case 3:
        return label() + "." + padding + "x" + listed;
      default:
        return padding + "." + listed;
    }
  }
  std::string url() {
    std::string host_text = !listed_.empty() && random_() % 2 ? host_near_listed() : host();
    if (host_text.starts_with('.')) host_text.erase(0, 1);
    for (char& c : host_text)
      if (random_() % 4 == 0) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string scheme =
        pick(std::vector<std::string>{"https://", "http://", "wss://", "a+b://", "about:", "x y://"});
    std::string user = pick(std::vector<std::string>{"", "", "u@", "u:p@x@", "@"});
    std::string port = pick(std::vector<std::string>{"", "", ":8080", ":"});
    std::string dots = pick(std::vector<std::string>{"", "", ".", ".."});
    std::string rest =
        pick(std::vector<std::string>{"", "/", "/tr?x=1", "/TRACK", "/a/tr", "?q=@", "#f/x", "/px"});
    if (random_() % 10 == 0) return scheme + user + "[" + host_text + "]" + port + rest;
    return scheme + user + host_text + dots + port + rest;
  }

 private:
  std::string pick(const std::vector<std::string>& from) { return from[random_() % from.size()]; }
  std::mt19937_64 random_{7};
  std::vector<std::string> listed_;  // the hosts of the entries made so far
};

// A host ending with a listed name that is not one of its labels
// ("xtracker.test" for "tracker.test"): only the label boundary keeps it apart.
bool ends_with_listed_off_boundary(const std::string& host, const Model& model) {
  for (const auto& listed : model.hosts)
    if (host.size() > listed.size() && host.ends_with(listed) && host[host.size() - listed.size() - 1] != '.')
      return true;
  return false;
}

TEST(BlockerModel, EngineAgreesWithThePlainRules) {
  Generator generate;
  std::vector<std::string> entries;
  for (int i = 0; i < 300; ++i) entries.push_back(generate.entry());
  Model model(entries);
  auto engine = build_blocker_engine(entries);

  int blocked = 0;
  int long_off_boundary = 0;
  for (int i = 0; i < 50'000; ++i) {
    std::string request = generate.url();
    std::string page = generate.url();
    if (auto host = model_url_host(request); host && host->first.size() > 32)
      long_off_boundary += ends_with_listed_off_boundary(host->first, model);
    bool expected = model.blocks(request, page);
    ASSERT_EQ(should_block_request(*engine, request, page), expected) << request << " from " << page;
    blocked += expected;
  }
  // The generated cases exercise both answers.
  EXPECT_GT(blocked, 1000);
  EXPECT_LT(blocked, 49'000);
  // And the long hosts that only a label boundary keeps from a listed name.
  EXPECT_GT(long_off_boundary, 1000);
}

TEST(BlockerModel, UrlHostAgreesWithThePlainRules) {
  Generator generate;
  for (int i = 0; i < 50'000; ++i) {
    std::string url = generate.url();
    auto expected = model_url_host(url);
    auto found = request_url_host(url);
    ASSERT_EQ(found.has_value(), expected.has_value()) << url;
    if (!found) continue;
    ASSERT_EQ(found->host, expected->first) << url;
    ASSERT_EQ(found->rest, expected->second) << url;
  }
}

}  // namespace
}  // namespace velmorin
