/*
 * Two tables check how failed or refused page loads are told apart. The first passes an error's
 * domain and code to classify_load_error and compares the optional kind that comes back; the
 * second passes whole addresses to is_refused_port_url and compares a yes or no. Both take plain
 * values, so the tests load no page.
 */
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
    // Empty is an answer of its own, expected for cancelled loads and for one interrupted by a
    // policy change. It differs from Other, which the unknown domain with code 7 gets.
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
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT, WebLoadError::Other},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_TRANSPORT, WebLoadError::Other},
      {G_IO_ERROR, G_IO_ERROR_INVALID_DATA, WebLoadError::Other},
      {g_quark_from_static_string("some-other-domain"), 7, WebLoadError::Other},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classify_load_error(c.domain, c.code), c.kind) << g_quark_to_string(c.domain) << " " << c.code;
  }
}

// The port counts by its numeric value, so 009 is refused just as 9 is. An empty port gives false,
// and so does 99999999999999, which is past 32 bits and must not wrap round to a refused number.
TEST(LoadErrors, AddressesOnPortsTheEngineRefuses) {
  struct Case {
    std::string_view url;
    bool refused;
  } cases[] = {
      {"http://127.0.0.1:9/", true},
      {"HTTPS://example.org:25", true},
      {"http://example.org:6667/chat?x#y", true},
      {"http://user:pw@example.org:110/", true},
      {"http://[::1]:22/", true},
      {"http://example.org:009/", true},  // the same port
      {"http://example.org:10080", true},
      {"http://example.org/", false},
      {"http://example.org:8080/", false},
      {"https://example.org:443/", false},
      {"http://[::1]/", false},
      {"http://example.org/a:25", false},  // not the port
      {"http://user:25@example.org/", false},
      {"http://example.org:/", false},
      {"http://example.org:99999999999999/", false},
      {"ftp://example.org:21/", false},  // not a web address the tab loads
      {"file:///tmp/x:25", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_refused_port_url(c.url), c.refused) << c.url;
}

}  // namespace
}  // namespace velmorin
