/*
 * Holds the identity service settings for the whole process and builds HTTP clients that obey
 * them. The settings live in one static object behind a mutex, and readers get a copy, so a later
 * change doesn't reach values already taken. identity_client takes such a copy for each client and
 * turns it into limits, an optional address override and optional extra certificates.
 */
#include "account/identity_config.h"

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <charconv>
#include <mutex>

#ifndef VELMORIN_IDENTITY_DOMAIN
// Each #ifndef lets the build supply its own value. This one gets a slug in front, as in
// "acme.arko.id"; the development host below is used whole.
#define VELMORIN_IDENTITY_DOMAIN "arko.id"
#endif
#ifndef VELMORIN_IDENTITY_DEV_HOST
#define VELMORIN_IDENTITY_DEV_HOST "dev.arko-sandbox.net"
#endif
#ifndef VELMORIN_IDENTITY_PRODUCTION_CLIENT_ID
#define VELMORIN_IDENTITY_PRODUCTION_CLIENT_ID "velmorindesktop0000000000000000000000000"
#endif
#ifndef VELMORIN_IDENTITY_DEV_CLIENT_ID
#define VELMORIN_IDENTITY_DEV_CLIENT_ID "velmorinsandbox0000000000000000000000000"
#endif
#ifndef VELMORIN_IDENTITY_DEV_DIGEST
// No development code opens the development provider in a release build.
#define VELMORIN_IDENTITY_DEV_DIGEST "0000000000000000000000000000000000000000000000000000000000000000"
#endif

namespace velmorin {
namespace {

std::mutex settings_mutex;
// The caller must hold settings_mutex as long as it uses the reference.
IdentitySettings& settings_slot() {
  // Filled by position: the members are all strings, so a changed order in IdentitySettings would
  // still compile and mix up values.
  static IdentitySettings settings{VELMORIN_IDENTITY_DOMAIN,
                                   VELMORIN_IDENTITY_DEV_HOST,
                                   "Arko Sandbox",
                                   VELMORIN_IDENTITY_PRODUCTION_CLIENT_ID,
                                   VELMORIN_IDENTITY_DEV_CLIENT_ID,
                                   VELMORIN_IDENTITY_DEV_DIGEST,
                                   {},
                                   {}};
  return settings;
}

// "https://host[:port]/..." split into host and port; none for anything else.
std::optional<std::pair<std::string, std::uint16_t>> https_authority(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  if (!url.starts_with(kScheme)) return std::nullopt;
  url.remove_prefix(kScheme.size());
  // An authority of "acme.arko.id:8443" gives the host "acme.arko.id" and port 8443; without a
  // colon the port stays 443.
  std::string_view authority = url.substr(0, url.find_first_of("/?#"));
  std::uint16_t port = 443;
  if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    std::string_view digits = authority.substr(colon + 1);
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    // An empty port, trailing characters or a number above 65535 refuse the whole address.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    authority = authority.substr(0, colon);
  }
  if (authority.empty()) return std::nullopt;
  return std::pair{std::string(authority), port};
}

}  // namespace

IdentitySettings identity_settings() {
  std::lock_guard lock(settings_mutex);
  return settings_slot();
}

void set_identity_settings(IdentitySettings settings) {
  std::lock_guard lock(settings_mutex);
  settings_slot() = std::move(settings);
}

Result<HttpClient> identity_client(std::string_view url, std::chrono::milliseconds limit) {
  const IdentitySettings settings = identity_settings();
  HttpClientOptions options;
  options.user_agent = "Velmorin";
  options.time_limit = HttpTimeLimit::total(limit);
  options.max_body_bytes = std::size_t{1} << 20;
  if (!settings.connect_address.empty()) {
    // The override names the host and port of this one URL, so a request to another host needs its
    // own client.
    if (auto authority = https_authority(url))
      options.host_override = HostOverride{authority->first, authority->second, settings.connect_address};
  }
  if (!settings.extra_ca_file.empty()) {
    const std::string ca_file = settings.extra_ca_file;
    TlsHook hook;
    // Captures the path by value, because the hook is kept beyond this block. Loading adds to the
    // context's store and keeps what is already there.
    hook.configure = [ca_file](ssl_ctx_st* context) -> Status {
      if (X509_STORE_load_file(SSL_CTX_get_cert_store(context), ca_file.c_str()) != 1)
        return fail("cannot load the trusted certificates of " + ca_file);
      return ok();
    };
    options.tls = std::move(hook);
  }
  return HttpClient::build(std::move(options));
}

}  // namespace velmorin
