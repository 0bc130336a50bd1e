#pragma once
// The reader of device.json, this installation's identity for cloud profile
// sync. Sync owns writing the file and making a fresh record.

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace velmorin {

struct Device {
  std::string id;                           // 16 lower-case hex digits when the program made it
  std::optional<std::string> last_account;  // the account key this device last synced with

  friend bool operator==(const Device&, const Device&) = default;
};

// `id` is required (a string, possibly empty); `last_account` is a string, null
// or absent. Also reads the positional form ["id", "last_account"].
Result<Device> visit_device_record(std::string_view text);

}  // namespace velmorin
