// The default request decision: a request is blocked when its host, or a
// parent domain of it, is listed (or a path rule of such a host matches) and it
// goes to another host than the page's own family of hosts. "Family" here is
// deliberately simple (equal, or one a subdomain of the other); the privacy
// code supplies the registrable-site rule when it links its own decider.

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "platform/request_filter.h"

namespace velmorin {
namespace {

char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), ascii_lower);
  return out;
}

struct HostAndRest {
  std::string host;
  std::string_view rest;  // the URL from the first "/", "?" or "#" after the host
};

// The lower-case host of "scheme://[user@]host[:port]..." and what follows it.
std::optional<HostAndRest> url_host(std::string_view url) {
  const auto sep = url.find("://");
  if (sep == std::string_view::npos || sep == 0) return std::nullopt;
  for (char c : url.substr(0, sep)) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
                    c == '-' || c == '.';
    if (!ok) return std::nullopt;
  }
  std::string_view after = url.substr(sep + 3);
  const auto end = after.find_first_of("/?#");
  std::string_view authority = after.substr(0, end);
  std::string_view rest = end == std::string_view::npos ? std::string_view{} : after.substr(end);
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host;
  if (!authority.empty() && authority.front() == '[') {
    host = authority.substr(
        1, authority.find(']') == std::string_view::npos ? std::string_view::npos : authority.find(']') - 1);
  } else {
    host = authority.substr(0, authority.find(':'));
  }
  while (!host.empty() && host.back() == '.') host.remove_suffix(1);
  if (host.empty()) return std::nullopt;
  return HostAndRest{lower(host), rest};
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (ascii_lower(text[i]) != ascii_lower(prefix[i])) return false;
  }
  return true;
}

bool is_same_or_subdomain(std::string_view host, std::string_view parent) {
  if (host == parent) return true;
  return host.size() > parent.size() && host.ends_with(parent) &&
         host[host.size() - parent.size() - 1] == '.';
}

class HostListDecider final : public RequestDecider {
 public:
  explicit HostListDecider(const RequestFilterRules& rules) {
    for (const auto& host : rules.hosts) hosts_.insert(lower(host));
    for (const auto& [host, prefix] : rules.path_rules) path_rules_[lower(host)].push_back(prefix);
  }

  bool blocks(std::string_view request_url, std::string_view page_url) const override {
    if (hosts_.empty() && path_rules_.empty()) return false;
    const auto request = url_host(request_url);
    if (!request || !listed(request->host, request->rest)) return false;
    const auto page = url_host(page_url);
    if (!page) return true;
    return !is_same_or_subdomain(request->host, page->host) &&
           !is_same_or_subdomain(page->host, request->host);
  }

 private:
  // The host itself, then each parent domain, until one is listed.
  bool listed(std::string_view host, std::string_view rest) const {
    std::string candidate(host);
    while (true) {
      if (hosts_.contains(candidate)) return true;
      if (const auto it = path_rules_.find(candidate); it != path_rules_.end()) {
        for (const auto& prefix : it->second) {
          if (starts_with_ignoring_case(rest, prefix)) return true;
        }
      }
      const auto dot = candidate.find('.');
      if (dot == std::string::npos) return false;
      candidate.erase(0, dot + 1);
    }
  }

  std::unordered_set<std::string> hosts_;
  std::unordered_map<std::string, std::vector<std::string>> path_rules_;
};

}  // namespace

std::unique_ptr<RequestDecider> make_request_decider(const RequestFilterRules& rules) {
  return std::make_unique<HostListDecider>(rules);
}

}  // namespace velmorin
