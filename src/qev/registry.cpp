/*
 * Fetches files from the provider registry and hands them out only after their detached signature
 * has been verified. A lookup checks the id, downloads the file and then its signature with the
 * same client, verifies the bytes, and only then parses the record and compares its id. The kind
 * of an error carries the verdict to callers: Unconfigured when the program's own key is unusable,
 * Unverified when the answer fails another step of the check. The two predicates at the end look
 * at nothing but that kind.
 */
#include "qev/registry.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <chrono>

#include "base/encoding.h"
#include "base/trace.h"
#include "qev/config.h"
#include "qev/ed25519.h"
#include "qev/host_names.h"
#include "qev/http_client.h"
#include "qev/protocol.h"

namespace velmorin::qev {
namespace {

constexpr std::chrono::seconds kRegistryTimeLimit{15};

// The registry's host reached at the configured address, when one is set.
Result<std::optional<HostOverride>> registry_host_override(const QevSettings& settings) {
  if (settings.registry_address.empty()) return std::nullopt;
  std::string_view rest = settings.registry_base_url;
  if (!rest.starts_with("https://")) return fail("the registry address must begin with https://");
  rest.remove_prefix(8);
  std::string_view authority = rest.substr(0, rest.find('/'));
  HostOverride override{std::string(authority), 443, settings.registry_address};
  // An authority ending in "]" is a bracketed IPv6 address without a port, whose last colon
  // belongs to the address. With "[::1]:8443" the last colon does separate the port, and the host
  // keeps its brackets.
  if (std::size_t colon = authority.rfind(':');
      colon != std::string_view::npos && !authority.ends_with(']')) {
    std::string_view port = authority.substr(colon + 1);
    auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), override.port);
    // The number must use up the whole text, so "84x" is refused although from_chars reads 84 from
    // it. A colon with nothing after it is refused too.
    if (error != std::errc() || end != port.data() + port.size() || port.empty())
      return fail(fmt::format("the registry address has a bad port: {}", port));
    override.host = std::string(authority.substr(0, colon));
  }
  return override;
}

Result<std::string> fetch_body(const HttpClient& client, const std::string& url) {
  HttpRequest request;
  request.url = url;
  auto response = VELMORIN_TRY(client.send(request));
  // Only the statuses 400 to 599 become errors here; with any other status the body is returned
  // and the signature check decides about it.
  if (response.status() >= 400 && response.status() <= 599)
    return std::unexpected(http_status_error(response.status(), url));
  return response.read_body();
}

Result<Ed25519PublicKey> read_built_in_key() {
  auto bytes = decode_base64(qev_settings().registry_public_key);
  if (!bytes)
    return with_context(fail("not canonical standard base64").error(), "decoding registry public key");
  // The length must be settled before the copy below, which writes into an array of exactly 32
  // bytes.
  if (bytes->size() != 32) return fail("registry public key must be 32 bytes");
  VELMORIN_TRY_CONTEXT(check_ed25519_public_key(*bytes), "invalid ed25519 public key");
  Ed25519PublicKey key;
  std::copy(bytes->begin(), bytes->end(), key.begin());
  return key;
}

// The steps run from the signature file's own claims to the cryptography, and the first failure
// ends the check. Errors leave here with whatever kind they got; verify_registry_signature settles
// the final one.
Status check_signature(std::string_view file, std::string_view sig_file_text) {
  auto sig_file = VELMORIN_TRY_CONTEXT(parse_sig_file(sig_file_text), "parsing registry .sig file");
  if (sig_file.alg != kSignatureAlgorithm)
    return fail(fmt::format("unsupported signature algorithm: {}", sig_file.alg));
  if (sig_file.key_id != kSigningKeyId)
    return fail(
        fmt::format("signature key_id mismatch: expected {}, got {}", kSigningKeyId, sig_file.key_id));
  auto signature = decode_base64(sig_file.sig);
  if (!signature)
    return with_context(fail("not canonical standard base64").error(), "decoding signature bytes");
  if (signature->size() != 64) return fail("signature must be 64 bytes");
  // Goes through decode_registry_key and not read_built_in_key, because the Unconfigured kind it
  // sets is what lets the caller tell a bad key from a bad answer.
  auto key = VELMORIN_TRY(decode_registry_key());
  VELMORIN_TRY_CONTEXT(verify_ed25519(key, file, *signature),
                       "registry signature verification failed \u2014 file may be tampered");
  return ok();
}

}  // namespace

// The built-in key is the program's: whatever is wrong with it, the registry is not to blame.
Result<Ed25519PublicKey> decode_registry_key() {
  auto key = read_built_in_key();
  if (!key) key.error().kind = ErrorKind::Unconfigured;
  return key;
}

// Every other fault of the check is the answer's.
Status verify_registry_signature(std::string_view file, std::string_view sig_file_text) {
  auto checked = check_signature(file, sig_file_text);
  // Overwrites kinds set further down as well: a signature file that isn't valid JSON arrives as
  // Decode and leaves as Unverified. Only a key error keeps its kind.
  if (!checked && checked.error().kind != ErrorKind::Unconfigured)
    checked.error().kind = ErrorKind::Unverified;
  return checked;
}

Result<std::string> fetch_signed_registry_file(const std::string& url) {
  // The signature's address is the whole file address with the suffix added, as in "acme.json.sig"
  // for "acme.json".
  const std::string sig_url = url + ".sig";
  auto host_override =
      VELMORIN_TRY_CONTEXT(registry_host_override(qev_settings()), "building registry HTTP client");
  HttpClientOptions options;
  options.user_agent = kRegistryUserAgent;
  options.time_limit = HttpTimeLimit::each_wait(kRegistryTimeLimit);
  options.host_override = std::move(host_override);
  options.tls = qev_tls();
  options.max_body_bytes = kMaxBodyBytes;
  // One client serves both downloads, so the address override, TLS settings and body limit are the
  // same for the file and its signature.
  auto client = VELMORIN_TRY_CONTEXT(HttpClient::build(std::move(options)), "building registry HTTP client");

  trace_debug(kRegistryTrace, fmt::format("fetching registry file url={}", url));
  auto file = VELMORIN_TRY_CONTEXT(fetch_body(client, url), fmt::format("fetching {}", url));

  trace_debug(kRegistryTrace, fmt::format("fetching registry signature sig_url={}", sig_url));
  auto sig_file = VELMORIN_TRY_CONTEXT(fetch_body(client, sig_url), fmt::format("fetching {}", sig_url));

  // The string verified is the very one returned. Fetching or rewriting the file after this point
  // would break the link between the signature and the bytes the caller reads.
  VELMORIN_TRY(verify_registry_signature(file, sig_file));
  return file;
}

bool is_registry_signature_error(const Error& error) {
  return error.kind == ErrorKind::Unverified;
}

bool is_registry_key_error(const Error& error) {
  return error.kind == ErrorKind::Unconfigured;
}

Result<ProviderRecord> fetch_provider_record(std::string_view id) {
  // The id goes into the registry's address: nothing may change where it points.
  if (!is_valid_provider_id(id))
    return fail(fmt::format("'{}' is not a provider id (only letters, digits, '-' and '_')", id));
  auto file = VELMORIN_TRY(
      fetch_signed_registry_file(fmt::format("{}/providers/{}.json", qev_settings().registry_base_url, id)));
  // Parsing comes after verification, so a record that can't be read is an ordinary failure and
  // isn't marked Unverified.
  auto record = VELMORIN_TRY_CONTEXT(parse_provider_record(file), "parsing provider record");
  // The signature covers the file's bytes, not the address they were requested from. A correctly
  // signed record of another provider would pass the check above and is caught only by this
  // comparison.
  if (record.id != id) return fail(fmt::format("the registry record is for '{}', not '{}'", record.id, id));
  return record;
}

}  // namespace velmorin::qev
