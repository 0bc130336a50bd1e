#pragma once
// Finding the QEV site behind a bare name: the signed registry first, then the
// name as a host for a short while when the registry has no record or cannot
// be reached. Blocking; runs on a worker thread.

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "answers/answer_records.h"
#include "base/result.h"
#include "qev/client.h"

namespace velmorin {

struct AuditLine {
  std::string kind;  // "qev" or "probe"
  std::string detail;
};

struct QevLookupResult {
  std::vector<AuditLine> audit_lines;
  std::variant<qev::ResolvedSite, QevLookup> outcome;
};

// What stands behind the name, with the audit lines of every contact made.
// The name is lower case.
QevLookupResult lookup_qev_name(const std::string& name);

// The registry answered 404 or 410.
bool is_http_not_found_error(const Error& error);

struct EndpointFailureKind {
  EndpointFailure failure = EndpointFailure::NoAnswer;
  std::uint16_t status_code = 0;
};
EndpointFailureKind classify_http_error(const Error& error);

// The audit reason of an endpoint failure ("no answer").
std::string endpoint_failure_reason(const EndpointFailureKind& kind);

}  // namespace velmorin
