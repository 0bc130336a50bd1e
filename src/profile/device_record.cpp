/*
 * Reads a device identity through one table of JSON fields; a parse failure returns early with
 * context naming the record.
 */
#include "profile/device_record.h"

#include "base/json.h"

namespace velmorin {

Result<Device> visit_device_record(std::string_view text) {
  Device device;
  const JsonField fields[] = {
      {"id", json_take(device.id), true},
      {"last_account", json_take(device.last_account)},
  };
  VELMORIN_TRY_CONTEXT(parse_json_record(text, fields), "reading device record");
  return device;
}

}  // namespace velmorin
