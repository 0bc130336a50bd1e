#pragma once
// What is wrong with a site's TLS certificate, as the engine finds it: one bit
// per problem, numbered as the system TLS library numbers its certificate
// flags, so that the engine's report is taken as it stands.

#include <cstdint>

namespace velmorin {

enum class CertificateProblem : std::uint32_t {
  UnknownIssuer = 1u << 0,  // no authority the system trusts signed it (self-signed, say)
  WrongSite = 1u << 1,      // issued for another name than the address's host
  NotYetValid = 1u << 2,
  Expired = 1u << 3,
  Revoked = 1u << 4,
  WeakAlgorithm = 1u << 5,
  Unreadable = 1u << 6,  // some other error: it could not be checked at all
};

// A set of problems; 0 when the engine named none.
using CertificateProblems = std::uint32_t;

constexpr bool has_problem(CertificateProblems problems, CertificateProblem problem) {
  return (problems & static_cast<std::uint32_t>(problem)) != 0;
}

}  // namespace velmorin
