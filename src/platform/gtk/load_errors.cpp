#include "platform/gtk/load_errors.h"

#include <gio/gio.h>
#include <webkit/webkit.h>

namespace velmorin {

std::optional<WebLoadError> classify_load_error(GQuark domain, int code) {
  if (domain == WEBKIT_POLICY_ERROR) return std::nullopt;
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

}  // namespace velmorin
