/*
 * Carries a verdict, whether the page alone started a load, from the policy decision to the
 * commit. decided files it by address, started moves it into main_load_, redirected renames it
 * there, and committed reads it and clears everything. Addresses are compared without their
 * fragments throughout.
 */
#include "platform/gtk/page_started_loads.h"

#include <algorithm>

namespace velmorin {
namespace {

std::string_view without_fragment(std::string_view url) {
  return url.substr(0, url.find('#'));
}

}  // namespace

// The pointer goes into the vector, so it is good only until the next push or erase.
PageStartedLoads::Decision* PageStartedLoads::waiting(std::string_view url) {
  const std::string_view key = without_fragment(url);
  const auto found = std::find_if(waiting_.begin(), waiting_.end(),
                                  [&](const Decision& decision) { return decision.url == key; });
  return found == waiting_.end() ? nullptr : &*found;
}

void PageStartedLoads::drop_one_waiting() {
  const auto page_alone = std::find_if(waiting_.begin(), waiting_.end(),
                                       [](const Decision& decision) { return decision.without_user_action; });
  // With no page-only entry the oldest goes; the list must not be empty here.
  waiting_.erase(page_alone != waiting_.end() ? page_alone : waiting_.begin());
}

void PageStartedLoads::decided(std::string url, bool without_user_action) {
  if (Decision* known = waiting(url)) {
    // One decision with a user action settles it: true, then false, then true stays false.
    known->without_user_action = known->without_user_action && without_user_action;
    return;
  }
  if (waiting_.size() >= kMostWaiting) drop_one_waiting();
  url.resize(without_fragment(url).size());
  waiting_.push_back(Decision{std::move(url), without_user_action});
}

void PageStartedLoads::started(std::string_view url) {
  main_load_.reset();
  Decision* decision = waiting(url);
  if (!decision) return;
  // The frames that decided on the address with it have started their loads
  // by now, or start them on their own: none stands for a later main load.
  main_load_ = std::move(*decision);
  // The move emptied the entry but left it in place, so its index still holds.
  waiting_.erase(waiting_.begin() + (decision - waiting_.data()));
}

void PageStartedLoads::redirected(std::string_view from, std::string to) {
  const std::string_view key = without_fragment(from);
  if (main_load_ && main_load_->url == key) {
    to.resize(without_fragment(to).size());
    main_load_->url = std::move(to);
    return;
  }
  const Decision* load = waiting(from);
  const bool without_user_action = load && load->without_user_action;
  // When the redirected load is unknown, the new address counts as the user's.
  decided(std::move(to), without_user_action);
}

void PageStartedLoads::failed(std::string_view url) {
  if (main_load_ && main_load_->url == without_fragment(url)) main_load_.reset();
}

bool PageStartedLoads::committed(std::string_view url) {
  const std::string_view key = without_fragment(url);
  // A commit whose address differs from the load's falls back on the decisions still waiting.
  const Decision* load = main_load_ && main_load_->url == key ? &*main_load_ : waiting(url);
  const bool without_user_action = load && load->without_user_action;
  waiting_.clear();
  main_load_.reset();
  return without_user_action;
}

}  // namespace velmorin
