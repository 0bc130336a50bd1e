#include "shell/tabs/permission_prompts.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "profile/site_permissions.h"
#include "shell/core/shell_state.h"
#include "shell/window/windows.h"

namespace velmorin {

namespace {

constexpr std::string_view kPrivateTabNote = "This is a private tab: Velmorin will ask again next time.";
constexpr std::string_view kRememberedNote =
    "Velmorin remembers your answer for this site. You can change it in Settings \u2192 Privacy.";

PermissionKind stored_kind(WebPermissionKind kind) {
  switch (kind) {
    case WebPermissionKind::Microphone:
      return PermissionKind::Microphone;
    case WebPermissionKind::Camera:
      return PermissionKind::Camera;
    case WebPermissionKind::Location:
      return PermissionKind::Location;
    case WebPermissionKind::Notifications:
      return PermissionKind::Notifications;
    case WebPermissionKind::Clipboard:
      return PermissionKind::Clipboard;
  }
  return PermissionKind::Camera;  // unreachable: every kind is listed
}

// The requests one site made in one tab, in arrival order.
struct RequestGroup {
  std::string origin;
  std::uint32_t tab_id = 0;
  std::vector<PermissionRequest> requests;
};

// Groups in the order of their first request.
std::vector<RequestGroup> group_requests(std::vector<std::pair<PermissionRequest, std::uint32_t>> queued) {
  std::vector<RequestGroup> groups;
  for (auto& [request, tab_id] : queued) {
    auto group = std::ranges::find_if(
        groups, [&](const RequestGroup& g) { return g.tab_id == tab_id && g.origin == request.origin; });
    if (group == groups.end()) group = groups.insert(groups.end(), RequestGroup{request.origin, tab_id, {}});
    group->requests.push_back(std::move(request));
  }
  return groups;
}

// The kinds of all requests of the group, each once, in order of first appearance.
std::vector<PermissionKind> distinct_kinds(const RequestGroup& group) {
  std::vector<PermissionKind> kinds;
  for (const PermissionRequest& request : group.requests)
    for (const WebPermissionKind kind : request.kinds)
      if (std::ranges::find(kinds, stored_kind(kind)) == kinds.end()) kinds.push_back(stored_kind(kind));
  return kinds;
}

std::optional<bool> remembered_answer(const PermissionStore& store, std::string_view origin,
                                      PermissionKind kind) {
  for (const PermissionAnswer& answer : store.answers)
    if (answer.origin == origin && answer.kind == kind) return answer.allow;
  return std::nullopt;
}

void answer_request(ShellState& state, const PermissionRequest& request, bool allow) {
  if (state.web_context) state.web_context->answer_permission(request.request_id, allow);
}

// Asks the user about the kinds; false without a platform to ask on.
bool ask_about(ShellState& state, std::string_view origin, std::span<const PermissionKind> kinds,
               bool private_tab) {
  if (!state.platform) return false;
  // The origin never holds user information (it is built without it), so the
  // site named is the host the page really came from.
  const std::string site = origin.empty() ? "This page" : extract_url_authority(origin);
  const std::string body = describe_permission_request(site, kinds) + "\n\nAllow it? " +
                           std::string(private_tab ? kPrivateTabNote : kRememberedNote);
  return state.platform->ask_yes_no(std::string(kPermissionPromptTitle), body,
                                    state.window.native_window.get());
}

void answer_group(ShellState& state, PermissionStore& store, const RequestGroup& group) {
  if (!make_tab_window_current(state, group.tab_id)) {
    for (const PermissionRequest& request : group.requests) answer_request(state, request, false);
    return;
  }
  const bool private_tab = find_tab(state.window.tabs, group.tab_id)->is_private;
  // A page without an origin could be anything: its answer is never kept.
  const bool remembers = !private_tab && !group.origin.empty();

  std::vector<std::pair<PermissionKind, bool>> answers;
  std::vector<PermissionKind> to_ask;
  for (const PermissionKind kind : distinct_kinds(group)) {
    const auto remembered = remembers ? remembered_answer(store, group.origin, kind) : std::nullopt;
    if (remembered)
      answers.emplace_back(kind, *remembered);
    else
      to_ask.push_back(kind);
  }
  if (!to_ask.empty()) {
    const bool allow = ask_about(state, group.origin, to_ask, private_tab);
    for (const PermissionKind kind : to_ask) {
      answers.emplace_back(kind, allow);
      if (remembers) remember_site_permission(store, group.origin, kind, allow);
    }
  }

  for (const PermissionRequest& request : group.requests) {
    const bool allow = std::ranges::all_of(request.kinds, [&](WebPermissionKind kind) {
      return std::ranges::find(answers, std::pair{stored_kind(kind), true}) != answers.end();
    });
    answer_request(state, request, allow);
  }
}

}  // namespace

void queue_permission(ShellState& state, PermissionRequest request, std::uint32_t tab_id) {
  if (queue_permission_request(state.tables, std::move(request), tab_id))
    (void)state.proxy.post(user_event::TabRequestEvent{tab_request::PermissionQueue{}, tab_id});
}

void run_permission_prompts(ShellState& state) {
  auto queued = take_permission_requests(state.tables);
  PermissionStore store = load_site_permissions();
  for (const RequestGroup& group : group_requests(std::move(queued))) answer_group(state, store, group);
  // Written also when nothing changed, as the one place the pass ends.
  save_site_permissions(store);
}

}  // namespace velmorin
