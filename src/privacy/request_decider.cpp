// The page processes' request decision: the blocker engine built from the
// rules the UI process sent, asked exactly as the shell's own test asks it
// (listed host or parent domain, and another registrable site than the page).
// Linked into the web-process extension in place of the platform's default.

#include "platform/request_filter.h"
#include "privacy/blocker_engine.h"

namespace velmorin {
namespace {

class BlockerEngineDecider final : public RequestDecider {
 public:
  explicit BlockerEngineDecider(const RequestFilterRules& rules) {
    std::vector<std::string> entries;
    entries.reserve(rules.hosts.size() + rules.path_rules.size());
    for (const auto& host : rules.hosts) entries.push_back(host);
    for (const auto& [host, prefix] : rules.path_rules) entries.push_back(host + prefix);
    engine_ = build_blocker_engine(entries);
    empty_ = rules.empty();
  }

  bool blocks(std::string_view request_url, std::string_view page_url) const override {
    return !empty_ && should_block_request(*engine_, request_url, page_url);
  }

 private:
  std::shared_ptr<const BlockerEngine> engine_;
  bool empty_ = true;
};

}  // namespace

std::unique_ptr<RequestDecider> make_request_decider(const RequestFilterRules& rules) {
  return std::make_unique<BlockerEngineDecider>(rules);
}

}  // namespace velmorin
