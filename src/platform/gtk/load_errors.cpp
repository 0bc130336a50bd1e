#include "platform/gtk/load_errors.h"

#include <gio/gio.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace velmorin {

std::optional<WebLoadError> classify_load_error(GQuark domain, int code) {
  if (domain == WEBKIT_POLICY_ERROR)
    return code == WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT ? std::optional(WebLoadError::Other)
                                                                  : std::nullopt;
  if (domain == WEBKIT_NETWORK_ERROR) {
    if (code == WEBKIT_NETWORK_ERROR_CANCELLED) return std::nullopt;
    return WebLoadError::Other;
  }
  if (domain == G_RESOLVER_ERROR) {
    return code == G_RESOLVER_ERROR_TEMPORARY_FAILURE ? WebLoadError::Refused : WebLoadError::NotFound;
  }
  if (domain == G_TLS_ERROR) return WebLoadError::BadCertificate;
  if (domain == G_IO_ERROR) {
    switch (code) {
      case G_IO_ERROR_CANCELLED:
        return std::nullopt;
      case G_IO_ERROR_TIMED_OUT:
        return WebLoadError::TimedOut;
      case G_IO_ERROR_CONNECTION_REFUSED:
      case G_IO_ERROR_HOST_UNREACHABLE:
      case G_IO_ERROR_NETWORK_UNREACHABLE:
      case G_IO_ERROR_CONNECTION_CLOSED:
      case G_IO_ERROR_NOT_CONNECTED:
        return WebLoadError::Refused;
      case G_IO_ERROR_HOST_NOT_FOUND:
        return WebLoadError::NotFound;
      default:
        return WebLoadError::Other;
    }
  }
  return WebLoadError::Other;
}

bool is_cancelled_load(GQuark domain, int code) {
  return (domain == WEBKIT_NETWORK_ERROR && code == WEBKIT_NETWORK_ERROR_CANCELLED) ||
         (domain == G_IO_ERROR && code == G_IO_ERROR_CANCELLED);
}

// The browser's bits are the TLS library's own.
static_assert(static_cast<unsigned>(CertificateProblem::UnknownIssuer) == G_TLS_CERTIFICATE_UNKNOWN_CA);
static_assert(static_cast<unsigned>(CertificateProblem::WrongSite) == G_TLS_CERTIFICATE_BAD_IDENTITY);
static_assert(static_cast<unsigned>(CertificateProblem::NotYetValid) == G_TLS_CERTIFICATE_NOT_ACTIVATED);
static_assert(static_cast<unsigned>(CertificateProblem::Expired) == G_TLS_CERTIFICATE_EXPIRED);
static_assert(static_cast<unsigned>(CertificateProblem::Revoked) == G_TLS_CERTIFICATE_REVOKED);
static_assert(static_cast<unsigned>(CertificateProblem::WeakAlgorithm) == G_TLS_CERTIFICATE_INSECURE);
static_assert(static_cast<unsigned>(CertificateProblem::Unreadable) == G_TLS_CERTIFICATE_GENERIC_ERROR);

CertificateProblems certificate_problems_of(unsigned tls_flags) {
  return tls_flags & G_TLS_CERTIFICATE_VALIDATE_ALL;
}

namespace {

constexpr std::array<int, 82> kBadPorts{
    1,    7,    9,    11,   13,   15,   17,   19,   20,   21,   22,   23,   25,   37,   42,   43,   53,
    69,   77,   79,   87,   95,   101,  102,  103,  104,  109,  110,  111,  113,  115,  117,  119,  123,
    135,  137,  139,  143,  161,  179,  389,  427,  465,  512,  513,  514,  515,  526,  530,  531,  532,
    540,  548,  554,  556,  563,  587,  601,  636,  989,  990,  993,  995,  1719, 1720, 1723, 2049, 3659,
    4045, 4190, 5060, 5061, 6000, 6566, 6665, 6666, 6667, 6668, 6669, 6679, 6697, 10080};

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

}  // namespace

bool is_refused_port_url(std::string_view url) {
  std::string_view rest;
  if (starts_with_ignoring_case(url, "http://"))
    rest = url.substr(7);
  else if (starts_with_ignoring_case(url, "https://"))
    rest = url.substr(8);
  else
    return false;
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#\\"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return false;
    authority.remove_prefix(close + 1);
  }
  const auto colon = authority.rfind(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view digits = authority.substr(colon + 1);
  if (digits.empty() || digits.size() > 10) return false;
  long port = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    port = port * 10 + (c - '0');
  }
  return std::find(kBadPorts.begin(), kBadPorts.end(), port) != kBadPorts.end();
}

}  // namespace velmorin
