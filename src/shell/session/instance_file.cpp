/*
 * Stores and reads the small JSON record through which a later start finds the running instance.
 * Reading goes through parse_instance_lock, which rejects what it cannot use, so callers see
 * either a complete record or none. The token doubles as the mark of ownership when the file is
 * removed.
 */
#include "shell/session/instance_file.h"

#include <system_error>

#include "base/files.h"
#include "base/json.h"

namespace velmorin {

namespace {

// A real record is some 60 bytes.
constexpr std::size_t kMaxInstanceFileBytes = 4096;

}  // namespace

std::filesystem::path instance_file_path(const std::filesystem::path& profile_dir) {
  return profile_dir / "instance.json";
}

std::string serialize_instance_lock(const Lock& lock) {
  JsonValue value = JsonValue::object();
  value["port"] = lock.port;
  value["token"] = lock.token;
  return write_json_compact(value);
}

std::optional<Lock> parse_instance_lock(std::string_view text) {
  std::uint64_t port = 0;
  std::string token;
  const JsonField fields[] = {
      {"port", json_take(port), true},
      {"token", json_take(token), true},
  };
  if (!parse_json_record(text, fields, RecordForm::ObjectOrArray, JsonLimits{.max_depth = 8}))
    return std::nullopt;
  // The port is parsed into 64 bits so that this check sees the real number: 65536 would otherwise
  // become 0 in the cast below.
  if (port > 65535) return std::nullopt;
  return Lock{static_cast<std::uint16_t>(port), std::move(token)};
}

std::optional<Lock> read_instance_file(const std::filesystem::path& profile_dir) {
  auto text = read_file(instance_file_path(profile_dir), kMaxInstanceFileBytes, LinkPolicy::Refuse);
  if (!text) return std::nullopt;
  return parse_instance_lock(*text);
}

Status write_instance_file(const std::filesystem::path& profile_dir, const Lock& lock) {
  (void)create_dirs(profile_dir, 0700);  // the write reports the failure that matters
  return write_file_atomically(instance_file_path(profile_dir), serialize_instance_lock(lock), 0600);
}

void remove_instance_file(const std::filesystem::path& profile_dir, std::string_view token) {
  const std::optional<Lock> lock = read_instance_file(profile_dir);
  // An instance started later may have replaced the record; deleting it then would hide that
  // instance from further starts.
  if (!lock || lock->token != token) return;
  std::error_code ignored;
  std::filesystem::remove(instance_file_path(profile_dir), ignored);
}

}  // namespace velmorin
