#pragma once
// What the end-to-end QEV tests share: the peer, its settings, and scripted answers.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/json.h"
#include "peers/qev/qev_peer.h"

namespace velmorin::qev::testing {

inline constexpr const char* kMetadataJson =
    R"({"protocol":"qev","version":"0.4","site":{"name":"Acme Tools","description":"Hardware"},)"
    R"("capabilities":["opening hours","stock"],"response_types":["text"],"supports":["stream"]})";

// A scripted answer with a body; an empty content type sends no Content-Type header.
inline JsonValue reply(int status, const std::string& content_type, const std::string& body) {
  JsonValue headers = JsonValue::array();
  if (!content_type.empty()) headers.push_back({"Content-Type", content_type});
  return JsonValue{{"status", status}, {"headers", headers}, {"body", body}};
}

inline JsonValue metadata_reply() {
  return reply(200, "application/x-qev+json", kMetadataJson);
}

// A chunked NDJSON answer: one chunk per line, each after `delay` seconds.
inline JsonValue stream_reply(const std::vector<std::string>& lines, double delay = 0,
                              const std::string& content_type = "application/x-qev-stream+ndjson") {
  JsonValue chunks = JsonValue::array();
  for (const auto& line : lines) chunks.push_back({{"data", line + "\n"}, {"delay", delay}});
  return JsonValue{
      {"status", 200}, {"headers", JsonValue::array({{"Content-Type", content_type}})}, {"chunks", chunks}};
}

// A signed provider record of the registry, with members added or replaced by `extra`.
inline std::string record_text(const std::string& id, const JsonValue& extra = JsonValue::object()) {
  JsonValue record = {{"version", 1},
                      {"id", id},
                      {"generated_at", "2026-12-01T00:00:00Z"},
                      {"ttl_seconds", 3600},
                      {"status", "active"},
                      {"trust_badge", "verified"},
                      {"lease_expires_at", "2027-12-01T00:00:00Z"}};
  for (const auto& [key, value] : extra.items()) record[key] = value;
  return write_json_compact(record);
}

inline std::string file_path(const std::string& id) {
  return "/registry/providers/" + id + ".json";
}

// Serves `served` as the provider's file with a signature over `signed_text`.
inline JsonValue registry_routes(const std::string& id, const std::string& served,
                                 const std::string& signed_text,
                                 const JsonValue& signature = JsonValue::object()) {
  JsonValue sign = {{"text", signed_text}};
  for (const auto& [key, value] : signature.items()) sign[key] = value;
  return {{"registry",
           {{"GET " + file_path(id), reply(200, "application/json", served)},
            {"GET " + file_path(id) + ".sig", {{"sign", sign}}}}}};
}

inline JsonValue registry_routes(const std::string& id, const std::string& text) {
  return registry_routes(id, text, text);
}

class QevPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QEV_REQUIRE_PEER(peer());
    // Requests to the peers must not leave through a proxy the environment may name.
    ::setenv("no_proxy", "*", 1);
  }

  static QevPeer& peer() { return shared_qev_peer(); }
  static std::string ip(const std::string& site) { return peer().site(site).ip; }
  static std::string pin(const std::string& site) { return peer().site(site).pin; }

 private:
  PeerSettings settings_{shared_qev_peer()};
};

// The header's value in a logged request; empty when absent.
inline std::string header_of(const JsonValue& request, const std::string& name) {
  for (const auto& header : request["headers"])
    if (header[0] == name) return header[1].get<std::string>();
  return {};
}

}  // namespace velmorin::qev::testing
