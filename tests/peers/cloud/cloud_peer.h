#pragma once
// Starts and scripts the cloud-profile test peer (cloud_peer.py) on
// 127.0.0.1. The peer ends when this object closes its standard input.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "base/json.h"
#include "peers/python_peer_process.h"

namespace velmorin::sync_testing {

class CloudPeer {
 public:
  CloudPeer();
  CloudPeer(const CloudPeer&) = delete;
  CloudPeer& operator=(const CloudPeer&) = delete;

  const std::string& base_url() const { return base_url_; }

  // {"token": "account", ...}: the bearer tokens the peer accepts, each naming its account.
  void set_tokens(const JsonValue& tokens) const;
  // Queues one scripted answer: the next `times` requests of that method and
  // path get `status` (with the headers) or, with `close`, a dropped connection.
  void add_fault(std::string_view method, std::string_view path, int status, const JsonValue& headers = {},
                 int times = 1, std::string_view body = {}) const;
  void add_closing_fault(std::string_view method, std::string_view path) const;
  void set_allowance(std::size_t bytes) const;
  // How long pairing records made from now on live (600 s at start); the peer answers with it as expires_in.
  void set_pairing_lifetime(std::uint64_t seconds) const;
  // Every request seen so far, oldest first: method, path, bytes, if_match, if_none_match, authorization.
  JsonValue log() const;
  // Forgets tokens, accounts, faults and the log.
  void reset() const;

 private:
  std::string control(std::string_view method, std::string_view what, const std::string& body) const;

  peers::PythonPeerProcess process_;
  std::string base_url_;
};

}  // namespace velmorin::sync_testing
