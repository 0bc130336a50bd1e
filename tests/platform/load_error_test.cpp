#include <gio/gio.h>
#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include "platform/gtk/load_errors.h"

namespace velmorin {
namespace {

TEST(LoadErrors, EngineErrorsMapToTheKindsTheErrorPageKnows) {
  struct Case {
    GQuark domain;
    int code;
    std::optional<WebLoadError> kind;
  };
  const Case cases[] = {
      {G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, WebLoadError::NotFound},
      {G_IO_ERROR, G_IO_ERROR_HOST_NOT_FOUND, WebLoadError::NotFound},
      {G_IO_ERROR, G_IO_ERROR_TIMED_OUT, WebLoadError::TimedOut},
      {G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, WebLoadError::Refused},
      {G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE, WebLoadError::Refused},
      {G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, WebLoadError::Refused},
      {G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, WebLoadError::BadCertificate},
      {G_IO_ERROR, G_IO_ERROR_CANCELLED, std::nullopt},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, std::nullopt},
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE, std::nullopt},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_TRANSPORT, WebLoadError::Other},
      {G_IO_ERROR, G_IO_ERROR_INVALID_DATA, WebLoadError::Other},
      {g_quark_from_static_string("some-other-domain"), 7, WebLoadError::Other},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classify_load_error(c.domain, c.code), c.kind) << g_quark_to_string(c.domain) << " " << c.code;
  }
}

}  // namespace
}  // namespace velmorin
