/*
 * Keeps the answers in a JSON file and words the prompt sentence. A change goes load, edit the
 * vector, save: remembering and removing touch just the store they are given, so a caller that
 * skips the save loses the change. The kind table serves both halves, with the text for the file
 * and the phrase for the prompt. Reading is all or nothing, since one bad answer makes the whole
 * file count as empty.
 */
#include "profile/site_permissions.h"

#include <algorithm>
#include <array>

#include "base/files.h"
#include "base/json.h"
#include "base/unicode.h"
#include "profile/profile_dir.h"

namespace velmorin {
namespace {

constexpr std::string_view kPermissionsFile = "site-permissions.json";
// Thousands of answers fit in a fraction of this.
constexpr std::size_t kPermissionsMaxBytes = 4 << 20;

struct KindInfo {
  PermissionKind kind;
  std::string_view text;
  std::string_view phrase;
};

// Rows must stand in the order of the enum, because permission_kind_text uses the enum value as
// the index: Location is 2 and finds "location". The same order sets the order of the phrases in
// the prompt. A new kind needs a row here and a larger array size.
constexpr std::array<KindInfo, 5> kKinds = {{
    {PermissionKind::Camera, "camera", "use your camera"},
    {PermissionKind::Microphone, "microphone", "use your microphone"},
    {PermissionKind::Location, "location", "know your location"},
    {PermissionKind::Notifications, "notifications", "show you notifications"},
    {PermissionKind::Clipboard, "clipboard", "see what you copied"},
}};

// The returned reader holds a reference to out, so out must outlive it. It is written after the
// text has been recognised, so a refused value leaves it as it was.
JsonTaker take_kind(PermissionKind& out) {
  return [&out](const JsonValue& v) -> Status {
    if (!v.is_string()) return fail("expected a permission kind string");
    auto kind = parse_permission_kind(v.get_ref<const std::string&>());
    if (!kind) return fail("unknown permission kind");
    out = *kind;
    return ok();
  };
}

JsonTaker take_answers(std::vector<PermissionAnswer>& out) {
  return [&out](const JsonValue& v) -> Status {
    if (!v.is_array()) return fail("expected a list of answers");
    // Collected aside and moved into out at the end, so an error part-way leaves out untouched.
    std::vector<PermissionAnswer> answers;
    answers.reserve(v.size());
    for (const auto& item : v) {
      PermissionAnswer answer;
      const JsonField fields[] = {
          {"origin", json_take(answer.origin), true},
          {"kind", take_kind(answer.kind), true},
          {"allow", json_take(answer.allow), true},
      };
      if (auto read = read_json_record(item, fields, RecordForm::ObjectOnly); !read) return read;
      answers.push_back(std::move(answer));
    }
    out = std::move(answers);
    return ok();
  };
}

bool contains(std::span<const PermissionKind> kinds, PermissionKind kind) {
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

}  // namespace

std::string_view permission_kind_text(PermissionKind kind) {
  return kKinds[static_cast<std::size_t>(kind)].text;
}

std::optional<PermissionKind> parse_permission_kind(std::string_view text) {
  for (const auto& info : kKinds)
    if (info.text == text) return info.kind;
  return std::nullopt;
}

std::string serialize_site_permissions(const PermissionStore& store) {
  JsonValue answers = JsonValue::array();
  for (const auto& answer : store.answers) {
    JsonValue item = JsonValue::object();
    item["origin"] = answer.origin;
    item["kind"] = permission_kind_text(answer.kind);
    item["allow"] = answer.allow;
    answers.push_back(std::move(item));
  }
  JsonValue root = JsonValue::object();
  root["answers"] = std::move(answers);
  return write_json_pretty(root);
}

Result<PermissionStore> deserialize_site_permissions(std::string_view text) {
  if (!is_valid_utf8(text)) return fail("site permissions are not UTF-8");
  PermissionStore store;
  const JsonField fields[] = {{"answers", take_answers(store.answers)}};
  VELMORIN_TRY_CONTEXT(parse_json_record(text, fields, RecordForm::ObjectOnly), "reading site permissions");
  return store;
}

PermissionStore load_site_permissions() {
  auto text = read_profile_file(kPermissionsFile, kPermissionsMaxBytes);
  if (!text) return {};
  auto store = deserialize_site_permissions(*text);
  return store ? std::move(*store) : PermissionStore{};
}

void save_site_permissions(const PermissionStore& store) {
  if (!ensure_profile_dir()) return;
  // Replaced whole through a temporary file: a torn write would read as "no answers".
  (void)write_file_atomically(profile_file(kPermissionsFile), serialize_site_permissions(store));
}

void remove_site_permission(PermissionStore& store, std::string_view origin, PermissionKind kind) {
  // Goes through the whole list instead of stopping at the first match, so duplicates of a pair,
  // which the reader lets through, go as well.
  std::erase_if(store.answers,
                [&](const PermissionAnswer& a) { return a.origin == origin && a.kind == kind; });
}

void remember_site_permission(PermissionStore& store, std::string_view origin, PermissionKind kind,
                              bool allow) {
  // Removing first keeps at most one answer per pair, and makes a changed answer the newest in the
  // list.
  remove_site_permission(store, origin, kind);
  store.answers.push_back({std::string(origin), kind, allow});
}

void forget_site_permission(std::string_view argument) {
  PermissionStore store = load_site_permissions();
  if (argument == "*") {
    store.answers.clear();
  } else if (auto bar = argument.find('|'); bar != std::string_view::npos) {
    // Splits at the first bar, as no kind's text holds one: "camera|x|y" gives Camera and the
    // origin "x|y". An unknown kind leaves the store unchanged.
    if (auto kind = parse_permission_kind(argument.substr(0, bar)))
      remove_site_permission(store, argument.substr(bar + 1), *kind);
  }
  save_site_permissions(store);
}

std::string describe_permission_request(std::string_view site, std::span<const PermissionKind> kinds) {
  std::vector<std::string_view> phrases;
  bool camera_and_microphone =
      contains(kinds, PermissionKind::Camera) && contains(kinds, PermissionKind::Microphone);
  if (camera_and_microphone) phrases.push_back("use your camera and microphone");
  // Walks the table and not the request, so the wording does not depend on the order in which a
  // site names the kinds, and a kind named twice is mentioned once.
  for (const auto& info : kKinds) {
    bool covered = camera_and_microphone &&
                   (info.kind == PermissionKind::Camera || info.kind == PermissionKind::Microphone);
    if (!covered && contains(kinds, info.kind)) phrases.push_back(info.phrase);
  }
  std::string joined;
  if (phrases.empty()) {
    joined = "use something on this device";
  } else {
    for (std::size_t i = 0; i < phrases.size(); ++i) {
      // The last phrase is joined with " and ", the earlier ones with ", ". Camera, microphone,
      // location and clipboard make three phrases: "use your camera and microphone, know your
      // location and see what you copied".
      if (i > 0) joined += i + 1 == phrases.size() ? " and " : ", ";
      joined += phrases[i];
    }
  }
  return std::string(site) + " wants to " + joined + ".";
}

}  // namespace velmorin
