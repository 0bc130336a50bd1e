/*
 * Chooses the TLS set-up of a connection from the pin and the settings, and words the error for a
 * bad HTTP status.
 */
#include "qev/http_client.h"

#include <fmt/format.h>

#include <memory>
#include <string>

#include "qev/config.h"
#include "qev/http_status.h"
#include "qev/pinned_tls.h"

namespace velmorin::qev {

std::optional<TlsHook> qev_tls(std::string_view pin) {
  if (!pin.empty()) {
    // Shared by the hook's copies: it must outlive every connection made with it.
    auto verifier = std::make_shared<PinVerifier>();
    // Copied, because the hook may be used after the caller's view has ended.
    verifier->expected_b64 = std::string(pin);
    return TlsHook{
        .configure =
            [verifier](ssl_ctx_st* context) { return configure_pinned_tls(context, verifier.get()); },
        .refusal = [verifier] { return verifier->failure; },
        // The pinned check ignores the server name.
        .check_server_name = false,
    };
  }
  // The path is read once and captured, so a later set_qev_settings does not change hooks already
  // built.
  std::string extra_ca_file = qev_settings().extra_ca_file;
  if (extra_ca_file.empty()) return std::nullopt;
  return TlsHook{
      .configure = [extra_ca_file](ssl_ctx_st* context) { return add_trust_anchors(context, extra_ca_file); },
      .refusal = {},
      .check_server_name = true,
  };
}

// The code is kept as a number beside the text, so callers need not parse the message.
Error http_status_error(int status, std::string_view url) {
  return Error{fmt::format("HTTP status {} for url ({})", http_status_text(status), url),
               {},
               ErrorKind::Status,
               status};
}

}  // namespace velmorin::qev
