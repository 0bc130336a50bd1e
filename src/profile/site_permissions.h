#pragma once
// The remembered answers to sites' permission requests, site-permissions.json
// in the profile folder. Nothing is kept in memory between uses: each user
// loads the file, changes the loaded store and saves it whole.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace velmorin {

// In prompt order: the order of the phrases in the prompt sentence.
enum class PermissionKind { Camera, Microphone, Location, Notifications, Clipboard };

// The text in the file and in page messages ("camera", ...).
std::string_view permission_kind_text(PermissionKind kind);
// The kind whose text equals `text` exactly (case-sensitive), or none.
std::optional<PermissionKind> parse_permission_kind(std::string_view text);

struct PermissionAnswer {
  std::string origin;  // compared byte for byte
  PermissionKind kind = PermissionKind::Camera;
  bool allow = false;

  friend bool operator==(const PermissionAnswer&, const PermissionAnswer&) = default;
};

// The answers in the order they were remembered; at most one per (origin, kind).
struct PermissionStore {
  std::vector<PermissionAnswer> answers;

  friend bool operator==(const PermissionStore&, const PermissionStore&) = default;
};

// The store from the profile folder; missing, unreadable or malformed gives an empty store.
PermissionStore load_site_permissions();
// Replaces the file (atomically, creating the profile folder); failures are ignored.
void save_site_permissions(const PermissionStore& store);

// Drops the answer for (origin, kind) if any and appends the new one at the end. Does not save.
void remember_site_permission(PermissionStore& store, std::string_view origin, PermissionKind kind,
                              bool allow);
// Drops every answer for (origin, kind); the others keep their order.
void remove_site_permission(PermissionStore& store, std::string_view origin, PermissionKind kind);

// The settings page's forget message, the text after "perm-forget:": "*" forgets
// every answer, "kind|origin" one answer (the origin may itself hold "|"); any
// other text forgets nothing. Loads the store and saves it whether or not it
// changed; the caller shows about:settings again in the sending tab.
void forget_site_permission(std::string_view argument);

// The prompt sentence: "<site> wants to <phrases>."
std::string describe_permission_request(std::string_view site, std::span<const PermissionKind> kinds);

// The file's text and its strict reader.
std::string serialize_site_permissions(const PermissionStore& store);
Result<PermissionStore> deserialize_site_permissions(std::string_view text);

}  // namespace velmorin
