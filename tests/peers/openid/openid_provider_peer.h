#pragma once
// Runs provider.mjs, an OpenID provider built on the npm package
// oidc-provider, as a test peer over HTTPS on loopback. The package is
// installed at a pinned version into a folder of the build tree on first use
// and reused by later runs.

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "peers/python_peer_process.h"
#include "test_support/temp_dir.h"

namespace velmorin::testing {

inline constexpr const char* kOidcProviderPackage = "oidc-provider@8.8.1";

// Makes sure `prefix`/node_modules holds the pinned package, running npm when
// it does not. The error says what failed (npm missing, its exit, a time-out)
// with the end of npm's output.
std::expected<void, std::string> install_oidc_provider(const std::filesystem::path& prefix);

class OpenIdProviderPeer {
 public:
  // `prefix` is a folder prepared by install_oidc_provider; the provider
  // answers as "https://{host}:{port}/oauth" for the one client `client_id`,
  // whose redirect addresses are "http://localhost:{port}/callback" for each
  // of `redirect_ports`.
  OpenIdProviderPeer(const std::filesystem::path& prefix, const std::string& host,
                     const std::string& client_id, const std::vector<std::uint16_t>& redirect_ports);
  OpenIdProviderPeer(const OpenIdProviderPeer&) = delete;
  OpenIdProviderPeer& operator=(const OpenIdProviderPeer&) = delete;

  int port() const { return port_; }
  const std::string& ca_file() const { return ca_file_; }

  // From now on the provider refuses every sign-in with "access_denied".
  void deny_sign_ins();
  // The requests of one kind so far, oldest first (see provider.mjs):
  // "authorization" or "token".
  std::vector<JsonValue> requests(std::string_view kind) const;

 private:
  TempDir workdir_;
  peers::PythonPeerProcess process_;  // after the folder it is given
  int port_ = 0;
  std::string ca_file_;
};

}  // namespace velmorin::testing
