#include "qev/metadata.h"

#include <fmt/format.h>

#include "qev/wire_json.h"

namespace velmorin::qev {
namespace {

// Reads a record in its object or positional form; in the positional form the
// flagged values may be left off the end and keep the defaults already in place.
Status read_record(const JsonValue& value, std::span<const JsonField> fields,
                   std::span<const bool> may_leave_off, std::string_view what) {
  if (value.is_array()) {
    if (auto length = check_array_length(value.size(), may_leave_off, what); !length) return length;
  } else if (!value.is_object()) {
    return json_type_error(value, what);
  }
  return read_json_record(value, fields);
}

JsonTaker take_brand(QevBrand& out) {
  return [&out](const JsonValue& value) -> Status {
    QevBrand brand;
    const JsonField fields[] = {
        {"primary", json_take(brand.primary), true},
        {"secondary", json_take(brand.secondary), true},
        {"accent", json_take(brand.accent), true},
    };
    static constexpr bool kMayLeaveOff[] = {false, false, false};
    if (auto read = read_record(value, fields, kMayLeaveOff, "struct QevBrand"); !read) return read;
    out = std::move(brand);
    return ok();
  };
}

JsonTaker take_site(QevSite& out) {
  return [&out](const JsonValue& value) -> Status {
    QevSite site;
    const JsonField fields[] = {
        {"name", json_take(site.name), true},
        {"description", json_take(site.description)},
        {"logo", json_take(site.logo)},
        {"brand", take_brand(site.brand)},
    };
    // The logo may be missing from an object but not left off an array.
    static constexpr bool kMayLeaveOff[] = {false, true, false, true};
    if (auto read = read_record(value, fields, kMayLeaveOff, "struct QevSite"); !read) return read;
    out = std::move(site);
    return ok();
  };
}

JsonTaker take_app(std::optional<QevApp>& out) {
  return [&out](const JsonValue& value) -> Status {
    if (value.is_null()) {
      out.reset();
      return ok();
    }
    QevApp app;
    const JsonField fields[] = {
        {"url", json_take(app.url), true},
        {"title", json_take(app.title)},
    };
    static constexpr bool kMayLeaveOff[] = {false, true};
    if (auto read = read_record(value, fields, kMayLeaveOff, "struct QevApp"); !read) return read;
    out = std::move(app);
    return ok();
  };
}

}  // namespace

QevBrand default_qev_brand() {
  return QevBrand{"#818cf8", "#22d3ee", "#818cf8"};
}

// Reading errors end with where the reader stopped. The record is read after
// the whole document was parsed, so a record's error stops at the document's end.
Result<QevMetadata> parse_qev_metadata(std::string_view body) {
  JsonParse parsed = parse_wire_json_located(body);
  if (!parsed.value)
    return std::unexpected(at_position(std::move(parsed.value).error(), body, parsed.stopped_at));
  const JsonValue& value = *parsed.value;
  QevMetadata metadata;
  const JsonField fields[] = {
      {"protocol", json_take(metadata.protocol), true},
      {"version", json_take(metadata.version), true},
      {"site", take_site(metadata.site), true},
      {"capabilities", json_take(metadata.capabilities), true},
      {"response_types", json_take(metadata.response_types), true},
      {"app", take_app(metadata.app)},
      {"supports", json_take(metadata.supports)},
  };
  static constexpr bool kMayLeaveOff[] = {false, false, false, false, false, true, true};
  if (auto read = read_record(value, fields, kMayLeaveOff, "struct QevMetadata"); !read)
    return std::unexpected(at_position(as_decode_error(std::move(read).error()), body, parsed.stopped_at));
  return metadata;
}

}  // namespace velmorin::qev
