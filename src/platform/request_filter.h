#pragma once
// The rules of the request filter that runs inside the web engine's page
// processes. The UI process hands the rules over (WebEngine::
// set_request_filter_rules); each page process asks decide_blocked_request for
// every request of a view the filter is attached to. A blocked request never
// reaches the network: it is answered with an empty 403.
//
// make_request_decider is defined by the library that the web-process
// extension links (CMake variable VELMORIN_WEBEXT_DECIDER); the default one,
// velmorin_platform_decider, implements the rule described in its source, and
// the privacy code can supply its own.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmorin {

struct RequestFilterRules {
  // Lower-case host names; a request to one of them or to a subdomain matches.
  std::vector<std::string> hosts;
  // (lower-case host, path prefix starting with "/"): a request to that host or
  // a subdomain whose path starts with the prefix (ASCII case-insensitive) matches.
  std::vector<std::pair<std::string, std::string>> path_rules;

  bool empty() const { return hosts.empty() && path_rules.empty(); }
  friend bool operator==(const RequestFilterRules&, const RequestFilterRules&) = default;
};

// The decision, built once per set of rules and asked for every request.
class RequestDecider {
 public:
  virtual ~RequestDecider() = default;
  // True when the request must be blocked. `page_url` is the address of the
  // view's top-level page (already the new one for a main-document request).
  virtual bool blocks(std::string_view request_url, std::string_view page_url) const = 0;
};

std::unique_ptr<RequestDecider> make_request_decider(const RequestFilterRules& rules);

// The wire form of the rules between the processes: one entry per line, a host
// alone or a host followed by its path prefix ("pixel.test/tr"). Entries with
// white space or control characters cannot be written and are left out.
std::string encode_request_filter_rules(const RequestFilterRules& rules);
RequestFilterRules decode_request_filter_rules(std::string_view text);

}  // namespace velmorin
