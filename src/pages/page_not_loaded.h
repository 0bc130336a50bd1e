#pragma once
// Why a tab shows a page of the browser's own where the page at its address
// would be: then nothing on screen came from that site, and nothing may
// vouch for it.

#include <optional>

#include "base/certificate_problems.h"

namespace velmorin {

struct PageNotLoaded {
  enum class Why {
    UntrustedCertificate,  // the site answered with a certificate the engine does not trust
    Unreachable,           // the site could not be found or reached, or would not answer
    StoppedByHttpsOnly,    // HTTPS-only mode stopped a plain-http page before anything was sent
  };
  Why why = Why::Unreachable;
  CertificateProblems certificate_problems = 0;  // for UntrustedCertificate
  bool operator==(const PageNotLoaded&) const = default;
};

}  // namespace velmorin
