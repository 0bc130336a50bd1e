#pragma once
// HTTPS-only mode: which navigations to plain http are stopped, and the
// hosts the user allowed over http for this run.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace velmorin {

// One per browser process, shared by the shell and the navigation hooks
// (UI thread only). The allowed hosts are never saved.
struct HttpsOnlyState {
  std::unordered_set<std::string> allowed_hosts;
  bool enabled = true;
};

std::shared_ptr<HttpsOnlyState> new_https_only_state(bool enabled);

// The lower-case host of an "http://" address (any letter case); an IPv6
// literal keeps its brackets, trailing dots stay. None for other addresses.
std::optional<std::string> http_url_host(std::string_view url);

// True when the navigation must be stopped: the mode is on and the address
// is http to a host that is neither local, an IP literal, nor allowed.
bool should_upgrade_to_https(const HttpsOnlyState& state, std::string_view url);

// Allows the host of an http address until the browser quits.
void allow_http_host(HttpsOnlyState& state, std::string_view url);

// "https://" and the address without its first seven characters ("http://").
std::string https_url_from_http(std::string_view url);

}  // namespace velmorin
