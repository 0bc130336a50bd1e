/*
 * Parses the two kinds of registry text, a provider's record and its signature file, into structs.
 * Each parser pairs its JSON keys with the members they fill, and one shared reader takes the text
 * as an object or as an array of values. Nothing here checks a signature: the caller in the
 * registry code verifies the file's bytes before it has the record parsed.
 */
#include "qev/provider_record.h"

#include <fmt/format.h>

#include "qev/wire_json.h"

namespace velmorin::qev {
namespace {

// Both records take every value in their array form.
Status read_exact_record(std::string_view text, std::span<const JsonField> fields, std::string_view what) {
  auto value = VELMORIN_TRY(parse_wire_json(text));
  if (value.is_array()) {
    // The length must match exactly, optional values included: a signature file in array form has
    // 3 values, so 2 or 4 are refused before a field is read.
    if (auto length = check_array_length(value.size(), fields.size(), what); !length) return length;
  } else if (!value.is_object()) {
    return fail(fmt::format("invalid type: {}, expected {}", json_type_name(value), what), ErrorKind::Decode);
  }
  if (auto read = read_json_record(value, fields); !read)
    return std::unexpected(as_decode_error(std::move(read.error())));
  return ok();
}

}  // namespace

Result<ProviderRecord> parse_provider_record(std::string_view text) {
  ProviderRecord record;
  // The order of the rows is the order of the array form, so moving a row changes how such a
  // record is read.
  const JsonField fields[] = {
      {"version", json_take(record.version), true},
      {"id", json_take(record.id), true},
      {"generated_at", json_take(record.generated_at), true},
      {"ttl_seconds", json_take(record.ttl_seconds), true},
      {"endpoint_ip", json_take(record.endpoint_ip)},
      {"sni", json_take(record.sni)},
      {"pubkey_fingerprint", json_take(record.pubkey_fingerprint)},
      {"capabilities", json_take(record.capabilities)},
      {"status", json_take(record.status), true},
      {"trust_badge", json_take(record.trust_badge)},
      {"lease_expires_at", json_take(record.lease_expires_at), true},
  };
  VELMORIN_TRY(read_exact_record(text, fields, "struct ProviderRecord"));
  return record;
}

Result<SigFile> parse_sig_file(std::string_view text) {
  SigFile sig;
  const JsonField fields[] = {
      {"alg", json_take(sig.alg), true},
      {"key_id", json_take(sig.key_id), true},
      {"sig", json_take(sig.sig), true},
  };
  VELMORIN_TRY(read_exact_record(text, fields, "struct SigFile"));
  return sig;
}

}  // namespace velmorin::qev
