#pragma once
// instance.json: where the running instance listens for hand-offs, and the
// token a later start must show. Written 0600 by the instance at start, removed
// at quit only by the process whose token it still holds.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace velmorin {

struct Lock {
  std::uint16_t port = 0;
  std::string token;  // 32 lower-case hex digits, fresh at every start

  bool operator==(const Lock&) const = default;
};

std::filesystem::path instance_file_path(const std::filesystem::path& profile_dir);

// {"port":N,"token":"…"} with no white space and no line feed at the end.
std::string serialize_instance_lock(const Lock& lock);
// An object with both keys (others ignored) or the array [port, token]; none
// for anything else, a port outside 0..65535 included.
std::optional<Lock> parse_instance_lock(std::string_view text);

std::optional<Lock> read_instance_file(const std::filesystem::path& profile_dir);
// Creates the profile folder when missing and replaces instance.json atomically.
Status write_instance_file(const std::filesystem::path& profile_dir, const Lock& lock);
// Deletes instance.json when it still holds `token`; anything else stays.
void remove_instance_file(const std::filesystem::path& profile_dir, std::string_view token);

}  // namespace velmorin
