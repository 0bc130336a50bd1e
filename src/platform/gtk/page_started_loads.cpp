#include "platform/gtk/page_started_loads.h"

#include <algorithm>

namespace velmorin {
namespace {

std::string_view without_fragment(std::string_view url) {
  return url.substr(0, url.find('#'));
}

}  // namespace

const PageStartedLoads::Decision* PageStartedLoads::latest(std::string_view url) const {
  const std::string_view key = without_fragment(url);
  const auto found = std::find_if(decisions_.rbegin(), decisions_.rend(),
                                  [&](const Decision& decision) { return decision.url == key; });
  return found == decisions_.rend() ? nullptr : &*found;
}

void PageStartedLoads::decided(std::string url, bool without_user_action) {
  if (decisions_.size() == kKept) decisions_.erase(decisions_.begin());
  url.resize(without_fragment(url).size());
  decisions_.push_back(Decision{std::move(url), without_user_action});
}

void PageStartedLoads::redirected(std::string_view from, std::string to) {
  const Decision* load = latest(from);
  decided(std::move(to), load && load->without_user_action);
}

bool PageStartedLoads::committed(std::string_view url) {
  const Decision* load = latest(url);
  const bool without_user_action = load && load->without_user_action;
  decisions_.clear();
  return without_user_action;
}

}  // namespace velmorin
