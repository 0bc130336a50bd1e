/*
 * Turns a bare name into a resolved site or a typed failure, with an audit line for each step that
 * gave nothing usable. The registry is asked first, and a record it returns hands the whole result
 * to the listed path, which tries only the recorded address. Without a record the name itself is
 * probed, unless the registry's answer failed its signature check, which ends the lookup. Error
 * texts from the contacts travel inside the failure value.
 */
#include "answers/name_lookup.h"

#include <fmt/format.h>

#include "qev/registry.h"

namespace velmorin {

namespace {

// Folds a blank text into no value, so that an empty registry field and a missing one take the
// same path in the caller.
std::optional<std::string> present(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  return text;
}

QevLookupResult look_up_listed(const std::string& name, const qev::ProviderRecord& record) {
  QevLookupResult result;
  // A record without its own server name is contacted under the looked-up name. The same value
  // also forms the https address of the resolved site.
  const std::string sni = present(record.sni).value_or(name);
  const std::optional<std::string> pin = present(record.pubkey_fingerprint);
  const std::optional<std::string> address = present(record.endpoint_ip);
  // With no address the lookup ends before any contact with the endpoint, and the name is not
  // tried directly instead.
  if (!address) {
    result.audit_lines.push_back(
        {"qev",
         fmt::format(
             "Looked up {} in the QEVProto registry \u2014 registered, but its record lists no address",
             name)});
    // The failure records only whether a fingerprint was listed, not the fingerprint itself.
    result.outcome =
        QevLookup{RegisteredNotAnswering{sni, "The registry record has no endpoint address.", std::nullopt,
                                         EndpointFailure::NoAddress, 0, pin.has_value()}};
    return result;
  }
  auto metadata = qev::fetch_endpoint_metadata(*address, sni, pin);
  if (metadata) {
    // Success adds no audit line here. The listing is filled in from the record, which sets this
    // site apart from one found by the direct probe.
    result.outcome = qev::ResolvedSite{std::move(*metadata), "https://" + sni,
                                       qev::RegistryListing{record.status, record.trust_badge},
                                       qev::QevEndpoint{sni, address, pin}};
    return result;
  }
  // One classification feeds both the audit text and the outcome, so the two agree. An error
  // status of 503, for example, gives ErrorStatus with 503, and the line ends in "it answered with
  // an error (503)".
  const EndpointFailureKind kind = classify_http_error(metadata.error());
  result.audit_lines.push_back(
      {"qev", fmt::format("Looked up {} in the QEVProto registry and tried its QEV site at {} \u2014 {}",
                          name, sni, endpoint_failure_reason(kind))});
  result.outcome = QevLookup{RegisteredNotAnswering{sni, metadata.error().display(), address, kind.failure,
                                                    kind.status_code, pin.has_value()}};
  return result;
}

// The audit line of a registry look-up that gave no record to use.
std::string unused_registry_line(const std::string& name, bool not_found, bool no_key) {
  // Not found is tested before the missing key, the same order in which lookup_qev_name picks its
  // outcome, so text and outcome match.
  if (not_found) return fmt::format("Looked up {} in the QEVProto registry \u2014 no record found", name);
  if (no_key)
    return fmt::format(
        "Looked up {} in the QEVProto registry \u2014 Velmorin has no registry key to check its answer",
        name);
  return fmt::format("Couldn't reach the QEVProto registry to look up {}", name);
}

}  // namespace

bool is_http_not_found_error(const Error& error) {
  return error.kind == ErrorKind::Status && (error.status == 404 || error.status == 410);
}

EndpointFailureKind classify_http_error(const Error& error) {
  // The number is kept for status errors alone; the other two results carry 0.
  if (error.kind == ErrorKind::Status)
    return {EndpointFailure::ErrorStatus, static_cast<std::uint16_t>(error.status)};
  if (error.kind == ErrorKind::Decode) return {EndpointFailure::Unreadable, 0};
  return {EndpointFailure::NoAnswer, 0};
}

std::string endpoint_failure_reason(const EndpointFailureKind& kind) {
  switch (kind.failure) {
    case EndpointFailure::ErrorStatus:
      return fmt::format("it answered with an error ({})", kind.status_code);
    case EndpointFailure::Unreadable:
      return "its reply couldn't be read";
    // NoAddress shares the general wording because look_up_listed writes its own audit line for
    // that case and returns before asking for a reason.
    case EndpointFailure::NoAddress:
    case EndpointFailure::NoAnswer:
      break;
  }
  return "no answer";
}

QevLookupResult lookup_qev_name(const std::string& name) {
  auto record = qev::fetch_provider_record(name);
  // A record settles the matter: even when its endpoint fails, the direct probe below is not run.
  if (record) return look_up_listed(name, *record);

  QevLookupResult result;
  const Error& registry_error = record.error();
  const bool not_found = is_http_not_found_error(registry_error);
  // Only an answer whose signature fails may have been altered; the name is then tried nowhere else.
  if (qev::is_registry_signature_error(registry_error)) {
    result.audit_lines.push_back(
        {"qev",
         fmt::format("Looked up {} in the QEVProto registry \u2014 its answer failed verification", name)});
    result.outcome = QevLookup{RegistryTampered{registry_error.display()}};
    return result;
  }
  // Without a key of its own the program cannot use the registry's answer: as for an unreachable
  // registry, the name is tried directly.
  const bool no_key = qev::is_registry_key_error(registry_error);
  // Added before the probe starts, so the audit lines keep the order of the contacts. It stays in
  // the result even when the probe then succeeds.
  result.audit_lines.push_back({"qev", unused_registry_line(name, not_found, no_key)});
  auto direct = qev::discover_qev_site(name, HttpTimeLimit::total(qev::kQevProbeTimeLimit));
  if (direct) {
    // The three empty values are the registry listing, the address and the fingerprint, none of
    // which a direct probe has.
    result.outcome = qev::ResolvedSite{std::move(*direct), "https://" + name, std::nullopt,
                                       qev::QevEndpoint{name, std::nullopt, std::nullopt}};
    return result;
  }
  result.audit_lines.push_back(
      {"probe", fmt::format("Checked {} directly for a QEV site (port 710, over DNS) \u2014 none", name)});
  // Each of these outcomes carries the probe's error. The registry's error is added in the last
  // two but not for a plain missing record.
  if (not_found)
    result.outcome = QevLookup{NoRegistryRecord{direct.error().display()}};
  else if (no_key)
    result.outcome = QevLookup{NoRegistryKey{registry_error.display(), direct.error().display()}};
  else
    result.outcome = QevLookup{RegistryUnreachable{registry_error.display(), direct.error().display()}};
  return result;
}

}  // namespace velmorin
